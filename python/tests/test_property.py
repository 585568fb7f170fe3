"""Properties over random documents: the Python calls give the bytes, and
the refusals, that the C interface gives for the same calls (made by the
test-only replay program); numbers read back exactly."""

import io
import math
import os
import struct
import subprocess

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st
from lxml import etree

import cxw
from conftest import body, canonical

REPLAY = os.environ.get("CXW_REPLAY")

LOCALS = ["a", "b", "item", "_u", "é", "x.y-z", "1bad", "a b", "xmlns", "xml", "a:b", ""]
URIS = [None, None, "urn:a", "urn:b", "http://example.org/x", "", "bad uri", "urn:a#f"]
PREFIXES = [None, "", "p", "q", "xml", "xmlns", "1p", "g1"]

chars = st.characters(blacklist_categories=("Cs",))
texts = st.one_of(
    st.text(chars, max_size=12),
    st.sampled_from(["<&>", "]]>", "\r\n", "\x00", "\x01", "\t", "\ufffe", "😀", " ", "-"]),
)
numbers = st.one_of(st.floats(width=64), st.integers(-2**63, 2**63 - 1), st.booleans())
values = st.one_of(texts, numbers)


@st.composite
def names(draw):
    uri = draw(st.sampled_from(URIS))
    local = draw(st.sampled_from(LOCALS))
    return uri, local


def tag_of(name):
    uri, local = name
    return local if uri is None else "{%s}%s" % (uri, local)


calls = st.one_of(
    st.tuples(st.just("start"), names(), st.lists(st.tuples(names(), values), max_size=3),
              st.one_of(st.none(), values)),
    st.tuples(st.just("leaf"), names(), st.lists(st.tuples(names(), values), max_size=3),
              st.one_of(st.none(), values)),
    st.tuples(st.just("element"), names(),
              st.dictionaries(st.builds(tag_of, names()), values, max_size=3)),
    st.tuples(st.just("end"), st.one_of(st.none(), values)),
    st.tuples(st.just("text"), values),
    st.tuples(st.just("comment"), st.text(chars.filter(lambda c: c != "\0"), max_size=6)),
    st.tuples(st.just("pi"), st.sampled_from(["t", "xml", "a-b", "1"]),
              st.sampled_from(["", "data", " x", "?>", "a\rb"])),
    st.tuples(st.just("xml_declaration"), st.booleans()),
    st.tuples(st.just("doctype"), st.sampled_from(["r", "a:b", "1"]),
              st.sampled_from([None, "-//X//EN", "bad\"id"]), st.sampled_from([None, "r.dtd", "a'b"])),
    st.tuples(st.just("namespace"), st.sampled_from([u for u in URIS if u]),
              st.sampled_from(PREFIXES)),
    st.tuples(st.just("add_namespace"), st.sampled_from([u for u in URIS if u]),
              st.sampled_from(PREFIXES)),
)


def untag(tag):
    if tag.startswith("{"):
        uri, local = tag[1:].split("}", 1)
        return uri, local
    return None, tag


def hexed(s):
    if s is None:
        return "-"
    return s.encode().hex() or "="


def token(v):
    if isinstance(v, bool) or isinstance(v, int) and not isinstance(v, bool):
        if isinstance(v, bool):
            return "s:" + hexed("true" if v else "false")
        return "i:%d" % v
    if isinstance(v, float):
        return "d:%016x" % struct.unpack("<Q", struct.pack("<d", v))[0]
    return "s:" + (v.encode().hex() if v else "")


def declare(op, name):
    # "{}local" is in no namespace, as in ElementTree.
    return "%s %s %s" % (op, hexed(name[0] or None), hexed(name[1]))


def c_calls(call):
    """The C calls the Python call makes, in the replay's notation."""
    kind = call[0]
    if kind in ("start", "leaf"):
        _, name, attrs, text = call
        ops = [declare("de", name)] + [declare("da", a) for a, _ in attrs]
        vals = [token(v) for _, v in attrs] + ([token(text)] if text is not None else [])
        if kind == "leaf":
            return ops + ["we " + " ".join(vals)]
        ops.append("st")
        ops += ["av " + token(v) for _, v in attrs]
        if text is not None:
            ops.append("tx " + token(text))
        return ops
    if kind == "element":
        _, name, attrib = call
        attrs = [(untag(a), v) for a, v in attrib.items()]
        return ([declare("de", name)] + [declare("da", a) for a, _ in attrs] + ["st"] +
                ["av " + token(v) for _, v in attrs])
    if kind == "end":
        return ["en"] + (["tx " + token(call[1])] if call[1] is not None else [])
    if kind == "text":
        return ["tx " + token(call[1])]
    if kind == "comment":
        return ["cm " + hexed(call[1])]
    if kind == "pi":
        return ["pi %s %s" % (hexed(call[1]), hexed(call[2]))]
    if kind == "xml_declaration":
        return ["xd %d" % call[1]]
    if kind == "doctype":
        return ["dt %s %s %s" % (hexed(call[1]), hexed(call[2]), hexed(call[3]))]
    if kind == "namespace":
        return ["ns %s %s" % (hexed(call[1]), hexed(call[2]))]
    if kind == "add_namespace":
        return ["an %s %s" % (hexed(call[1]), hexed(call[2]))]
    if kind == "close":
        return ["cl"]
    raise AssertionError(kind)


def python_call(w, call):
    kind = call[0]
    try:
        if kind in ("start", "leaf"):
            _, name, attrs, text = call
            args = [tag_of(name)]
            for a, v in attrs:
                args += [tag_of(a), v]
            if text is not None:
                args.append(text)
            getattr(w, kind)(*args)
        elif kind == "element":
            w.element(tag_of(call[1]), call[2])  # started at once, ended by end()
        elif kind == "end":
            w.end() if call[1] is None else w.end(call[1])
        elif kind == "text":
            w.text(call[1])
        elif kind == "comment":
            w.comment(call[1])
        elif kind == "pi":
            w.pi(call[1], call[2])
        elif kind == "xml_declaration":
            w.xml_declaration(standalone=call[1])
        elif kind == "doctype":
            w.doctype(call[1], public_id=call[2], system_id=call[3])
        elif kind == "namespace":
            w.namespace(call[1], call[2])
        elif kind == "add_namespace":
            w.add_namespace(call[1], call[2])
        elif kind == "close":
            w.close()
        return 0
    except cxw.Error as e:
        return e.status


def replay(lines):
    out = subprocess.run([REPLAY], input="\n".join(lines) + "\n", capture_output=True,
                         text=True, check=True).stdout.split("\n")
    statuses = [int(x) for x in out[:len(lines)]]
    doc = None
    for line in out[len(lines):]:
        if line.startswith("doc "):
            doc = bytes.fromhex(line[4:])
    return statuses, doc


@pytest.mark.skipif(not REPLAY, reason="CXW_REPLAY names the replay program")
@settings(max_examples=400, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(st.lists(calls, max_size=25))
def test_python_calls_give_the_c_interfaces_bytes_and_refusals(program):
    program = program + [("end", None)] * 8 + [("close",)]
    w = cxw.Writer()
    got = [python_call(w, c) for c in program]
    statuses, doc = replay([" ; ".join(c_calls(c)) for c in program])
    assert got == statuses
    # A file object gets the same calls, refusals and bytes.
    stream = io.BytesIO()
    s = cxw.Writer(stream)
    assert [python_call(s, c) for c in program] == statuses
    if doc is not None:
        assert stream.getvalue() == doc
    if doc is None:
        with pytest.raises(cxw.SequenceError):
            w.getvalue()
        return
    data = w.getvalue()
    assert data == doc
    assert canonical(data) == body(data)


def number_text(x):
    if math.isnan(x):
        return "NaN"
    return {math.inf: "INF", -math.inf: "-INF"}.get(x, None)


@settings(max_examples=3000, deadline=None)
@given(st.floats(width=64), st.floats(width=32))
def test_floats_read_back_exactly(x, y):
    w = cxw.Writer()
    w.leaf("e", "x", x, "l", [x, y], x)
    w.close()
    e = etree.fromstring(w.getvalue())
    special = number_text(x)
    if special:
        assert e.get("x") == special and e.text == special
        return
    for text in (e.get("x"), e.text, e.get("l").split(" ")[0]):
        assert float(text) == x and math.copysign(1, float(text)) == math.copysign(1, x)
        assert "e+" not in text and "," not in text
        # The shortest text that reads back: Python's repr has as many digits.
        digits = lambda s: len(s.split("e")[0].replace("-", "").replace(".", "").strip("0"))
        assert digits(text) <= digits(repr(x))
    second = e.get("l").split(" ")[1]
    assert number_text(y) == second if number_text(y) else float(second) == y
