"""The Writer's calls, sinks and values, with lxml as the oracle of
well-formedness and of the canonical form."""

import gc
import io
import math
import os
import pathlib

import pytest
from lxml import etree

import cxw
from conftest import canonical, write


def sample(w):
    w.xml_declaration()
    w.doctype("doc", system_id="doc.dtd")
    w.comment(" before ")
    w.namespace("urn:a", "a")
    w.namespace("urn:d", "")
    with w.element("{urn:d}doc", {"{urn:a}id": "x1", "z": 'q"<&>\t\n\r'}, b=True):
        w.text("a < b & c > d\r\n")
        with w.element("{urn:a}item", n=3, f=0.1, v=(1, 2.5, -0.0)):
            w.text("é€😀")
        w.leaf("plain", "k", "v", "text")  # in no namespace under a default one
        w.start("{urn:d}x", "{urn:a}y", 1e21)
        w.end(" tail ")
        w.pi("target", "data ?")
        w.comment("in")
    w.comment("after")


def test_sample_is_its_own_canonical_form(check_canonical):
    data = write(sample)
    check_canonical(data)
    root = etree.fromstring(data)
    assert root.tag == "{urn:d}doc"
    plain = root.find("plain")
    assert plain is not None and plain.text == "text" and plain.get("k") == "v"
    item = root.find("{urn:a}item")
    assert item.get("v") == "1 2.5 -0" and item.get("f") == "0.1" and item.get("n") == "3"
    assert root.get("z") == 'q"<&>\t\n\r' and root.get("b") == "true"
    assert root.text == "a < b & c > d\r\n"


def test_sinks_give_the_same_bytes(tmp_path):
    expected = write(sample)
    for sink in (tmp_path / "p.xml", str(tmp_path / "s.xml"), os.fsencode(tmp_path / "b.xml")):
        write(sample, sink)
        assert pathlib.Path(os.fsdecode(sink)).read_bytes() == expected
    f = io.BytesIO()
    write(sample, f)
    assert f.getvalue() == expected
    raw = open(tmp_path / "raw.xml", "wb", buffering=0)
    write(sample, raw)
    raw.close()
    assert (tmp_path / "raw.xml").read_bytes() == expected


def test_a_stream_gets_large_documents_in_pieces():
    writes = []

    class Sink:
        def write(self, b):
            writes.append(bytes(b))
            return len(b)

        def flush(self):
            writes.append(None)

    w = cxw.Writer(Sink())
    w.start("r")
    big = "x" * 300_000
    for _ in range(10):
        w.text("y" * 1000)
    w.text(big)
    w.end()
    w.close()
    assert writes[-1] is None
    data = b"".join(x for x in writes if x)
    assert data == b"<r>" + b"y" * 10000 + big.encode() + b"</r>"
    assert max(len(x) for x in writes if x) <= 300_000


class Short(io.RawIOBase):
    """Takes at most 7 bytes a write, as an unbuffered file may."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b[:7]
        return min(7, len(b))


def test_partial_writes_are_completed():
    s = Short()
    write(sample, s)
    assert bytes(s.data) == write(sample)


@pytest.mark.parametrize("value,text", [
    ("s", "s"), (b"caf\xc3\xa9", "café"), (0, "0"), (-7, "-7"), (True, "true"),
    (False, "false"), (2**63 - 1, "9223372036854775807"), (-2**63, "-9223372036854775808"),
    (2**64, "18446744073709551616"), (-10**30, "-1000000000000000000000000000000"),
    (0.0, "0"), (-0.0, "-0"), (1.0, "1"), (0.1, "0.1"), (1 / 3, "0.3333333333333333"),
    (1e21, "1e21"), (1e20, "100000000000000000000"), (1e-7, "1e-7"), (1e-6, "0.000001"),
    (5e-324, "5e-324"), (1.7976931348623157e308, "1.7976931348623157e308"),
    (math.inf, "INF"), (-math.inf, "-INF"), (math.nan, "NaN"), (2.0**53, "9007199254740992"),
    ([], ""), ([1, 2, 3], "1 2 3"), ((0.5, -1, True), "0.5 -1 true"), (range(3), "0 1 2"),
])
def test_values_as_the_cpp_layer_writes_them(value, text):
    data = write(lambda w: w.leaf("e", "a", value, value))
    assert data == ("<e a=\"%s\">%s</e>" % (text, text)).encode()


def test_int_and_float_subclasses_are_numbers():
    import enum

    class Level(enum.IntEnum):
        HIGH = 3

    class F(float):
        def __repr__(self):
            return "nope"

    assert write(lambda w: w.leaf("e", "a", Level.HIGH, F(2.5))) == b'<e a="3">2.5</e>'


def test_handles_and_tags_are_the_same_names():
    def both(w):
        e = w.declare_element("{urn:x}e")
        a = w.declare_attribute("{urn:y}a")
        assert w.declare_element("{urn:x}e") is e and e.tag == "{urn:x}e"
        assert a.name == "{urn:y}a" and "AttributeName" in repr(a)
        w.start(e, a, 1)
        w.leaf("{urn:x}e", "{urn:y}a", 2)
        with w.element(e, {a: 3}):
            pass
        w.end()
    data = write(both)
    root = etree.fromstring(data)
    assert [c.get("{urn:y}a") for c in root.iter("{urn:x}e")] == ["1", "2", "3"]
    assert canonical(data) == data


def test_empty_uri_is_no_namespace():
    assert write(lambda w: w.leaf("{}e", "{}a", 1)) == b'<e a="1"></e>'


def test_indentation_of_element_only_content():
    def build(w):
        w.set_element_only("list")
        with w.element("list"):
            for i in range(2):
                w.leaf("item", i)
            with pytest.raises(cxw.DataError) as e:
                w.text("x")
            assert e.value.status_name == "TEXT_IN_ELEMENT_CONTENT"
    assert write(build, indent="  ") == b"<list>\n  <item>0</item>\n  <item>1</item>\n</list>"


def test_flush_hands_over_what_was_written(tmp_path):
    path = tmp_path / "f.xml"
    w = cxw.Writer(path)
    w.start("r", "a", 1)
    w.flush()
    assert path.read_bytes() == b'<r a="1">'
    w.text("t")
    w.end()
    w.close()
    w.close()  # a second close does nothing
    assert path.read_bytes() == b'<r a="1">t</r>'


def test_getvalue_only_after_the_document_ended(tmp_path):
    w = cxw.Writer()
    w.start("r")
    with pytest.raises(cxw.SequenceError):
        w.getvalue()
    w.end()
    w.close()
    assert w.getvalue() is w.getvalue()
    f = cxw.Writer(tmp_path / "x.xml")
    with pytest.raises(cxw.SequenceError):
        f.getvalue()
    f.abandon()


def test_with_writer_ends_or_abandons(tmp_path):
    path = tmp_path / "w.xml"
    with cxw.Writer(path) as w:
        with w.element("r"):
            w.text("ok")
    assert path.read_bytes() == b"<r>ok</r>"

    # An exception leaving the blocks writes no end tag: the file never
    # looks complete.
    with pytest.raises(KeyError):
        with cxw.Writer(path) as w:
            with w.element("r"):
                with w.element("s"):
                    w.text("half")
                    raise KeyError("stop")
    assert path.read_bytes() == b"<r><s>half"
    with pytest.raises(etree.XMLSyntaxError):
        etree.fromstring(path.read_bytes())
    with pytest.raises(cxw.SequenceError):
        w.text("more")  # the document was abandoned


def test_exception_inside_an_element_keeps_it_open():
    w = cxw.Writer()
    w.start("r")
    try:
        with w.element("child"):
            raise ValueError("bad")
    except ValueError:
        pass
    assert w.depth == 2
    w.end()
    w.end()
    w.close()
    assert w.getvalue() == b"<r><child></child></r>"


def test_unbalanced_with_block_is_refused():
    w = cxw.Writer()
    w.start("r")
    with pytest.raises(cxw.SequenceError):
        with w.element("a"):
            w.start("b")
    with pytest.raises(cxw.SequenceError):
        with w.element("c"):
            w.end()
    w.abandon()


def test_an_element_without_with_is_started_at_once():
    w = cxw.Writer()
    scope = w.element("r", a=1)
    w.text("t")
    with scope:
        pass
    w.close()
    assert w.getvalue() == b'<r a="1">t</r>'


def test_module_surface():
    assert issubclass(cxw.Error, ValueError)
    assert issubclass(cxw.DataError, cxw.Error) and issubclass(cxw.SequenceError, cxw.Error)
    assert issubclass(cxw.FailedDocumentError, cxw.SequenceError)
    assert cxw.version
    assert cxw.Writer.text.__doc__ and cxw.Writer.leaf.__doc__
    assert repr(cxw.Writer).startswith("<class 'cxw.Writer'")
    import pickle
    e = pickle.loads(pickle.dumps(cxw.DataError("Bad NAME", 3)))
    assert type(e) is cxw.DataError and e.status_name == "BAD_NAME" and str(e) == "Bad NAME"


def test_many_attributes_in_one_call():
    pairs = [x for i in range(12) for x in ("a%02d" % i, i)]
    data = write(lambda w: (w.start("r", *pairs), w.leaf("e", *pairs, "t"),
                            w.element("s", dict(zip(pairs[::2], pairs[1::2]))), w.end(), w.end()))
    attrs = " ".join('a%02d="%d"' % (i, i) for i in range(12))
    assert data == ("<r %s><e %s>t</e><s %s></s></r>" % (attrs, attrs, attrs)).encode()


def test_a_writer_dropped_open_warns_and_abandons(tmp_path):
    path = tmp_path / "dropped.xml"
    w = cxw.Writer(path)
    w.start("r")
    w.text("t")
    with pytest.warns(ResourceWarning, match="abandoned"):
        del w
        gc.collect()
    assert path.read_bytes() == b"<r>t"


def test_numpy_values():
    np = pytest.importorskip("numpy")
    values = [np.float64(0.1), np.float32(0.1), np.int64(-7), np.uint64(2**64 - 1), np.bool_(True),
              np.array([1.5, 2.0, -0.0]), np.array([1, 2], dtype=np.int32),
              np.array([0.1, 1e-7], dtype=np.float32)]
    data = write(lambda w: (w.start("r"), [w.leaf("e", v) for v in values], w.end()))
    assert data == (b"<r><e>0.1</e><e>0.1</e><e>-7</e><e>18446744073709551615</e><e>true</e>"
                    b"<e>1.5 2 -0</e><e>1 2</e><e>0.1 1e-7</e></r>")
    with pytest.raises(TypeError):
        write(lambda w: w.leaf("e", np.float16(1)))
    with pytest.raises(TypeError):
        write(lambda w: w.leaf("e", np.zeros((2, 2))))


def test_add_namespace_declares_a_prefix_content_refers_to(check_canonical):
    xsi = "http://www.w3.org/2001/XMLSchema-instance"

    def build(w):
        w.namespace(xsi, "xsi")
        w.start("doc")
        w.add_namespace("urn:types", "t")
        with pytest.raises(cxw.DataError) as e:
            w.add_namespace("urn:d", "")  # doc is in no namespace
        assert e.value.status_name == "BAD_DEFAULT_DECLARATION"
        w.leaf("v", "{%s}type" % xsi, "t:Length", "3")
        with pytest.raises(cxw.SequenceError):
            w.add_namespace("urn:late")  # the start tag is written
        w.end()
    data = write(build)
    assert data == (b'<doc xmlns:t="urn:types"><v xmlns:xsi="' + xsi.encode() +
                    b'" xsi:type="t:Length">3</v></doc>')
    check_canonical(data)
