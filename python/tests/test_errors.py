"""Refusals, failed output and misuse: the exception Python users expect,
the writer as the C interface leaves it, and never a crash."""

import errno
import gc
import io
import os
import threading
import time

import pytest

import cxw
from conftest import Failing, write


def refused(call):
    """Runs call(w) inside <r>; returns the exception and the bytes of the
    document finished after it (the writer goes on)."""
    w = cxw.Writer()
    w.start("r")
    with pytest.raises(Exception) as info:
        call(w)
    w.text("|")
    while w.depth:
        w.end()
    w.close()
    return info.value, w.getvalue()


@pytest.mark.parametrize("call,kind,status", [
    (lambda w: w.start("a b"), cxw.DataError, "BAD_NAME"),
    (lambda w: w.start("{urn:x"), cxw.DataError, "BAD_NAME"),
    (lambda w: w.start("{not a uri}a"), cxw.DataError, "BAD_NAMESPACE_NAME"),
    (lambda w: w.start("a\0b"), cxw.DataError, "BAD_NAME"),
    (lambda w: w.start("{urn:\0}a"), cxw.DataError, "BAD_NAMESPACE_NAME"),
    (lambda w: w.leaf("e", "1a", "v"), cxw.DataError, "BAD_NAME"),
    (lambda w: w.leaf("e", "xmlns", "v"), cxw.DataError, "BAD_NAME"),
    (lambda w: w.text("\x01"), cxw.DataError, "NON_XML_CHARACTER"),
    (lambda w: w.text("\ufffe"), cxw.DataError, "NON_XML_CHARACTER"),
    (lambda w: w.text("a\0b"), cxw.DataError, "BAD_UTF8"),
    (lambda w: w.text(b"\xff"), cxw.DataError, "BAD_UTF8"),
    (lambda w: w.text("\ud800"), cxw.DataError, "BAD_UTF8"),
    (lambda w: w.leaf("e", "a", "\udfff"), cxw.DataError, "BAD_UTF8"),
    (lambda w: w.start("\ud800"), cxw.DataError, "BAD_UTF8"),
    (lambda w: w.comment("a--b"), cxw.DataError, "MALFORMED_COMMENT"),
    (lambda w: w.comment("a\0"), cxw.DataError, "BAD_UTF8"),
    (lambda w: w.comment("\ud800"), cxw.DataError, "BAD_UTF8"),
    (lambda w: w.pi("xml", "x"), cxw.DataError, "XML_PI_TARGET"),
    (lambda w: w.pi("t", "?>"), cxw.DataError, "MALFORMED_PI"),
    (lambda w: w.leaf("e", "a", 1, "a", 2), cxw.DataError, "DUPLICATE_ATTRIBUTE"),
    (lambda w: w.namespace("urn:p", "xmlns"), cxw.DataError, "BAD_NAME"),
    (lambda w: w.xml_declaration(), cxw.SequenceError, "SEQUENCE_ERROR"),
    (lambda w: w.doctype("r", system_id="x"), cxw.SequenceError, "SEQUENCE_ERROR"),
    (lambda w: w.close(), cxw.SequenceError, "SEQUENCE_ERROR"),
    (lambda w: w.text(None), TypeError, None),
    (lambda w: w.text(object()), TypeError, None),
    (lambda w: w.text([1, "2"]), TypeError, None),
    (lambda w: w.text({1: 2}), TypeError, None),
    (lambda w: w.leaf("e", "a", None), TypeError, None),
    (lambda w: w.leaf("e", 5, "v"), TypeError, None),
    (lambda w: w.start(5), TypeError, None),
    (lambda w: w.element("e", [("a", 1)]), TypeError, None),
    (lambda w: w.comment(5), TypeError, None),
    (lambda w: w.text(), TypeError, None),
    (lambda w: w.end(1, 2), TypeError, None),
])
def test_refusals_change_nothing(call, kind, status):
    e, data = refused(call)
    assert type(e) is kind
    if status:
        assert e.status_name == status and isinstance(e, ValueError) and str(e)
    assert data == b"<r>|</r>"


def test_sequence_errors():
    w = cxw.Writer()
    with pytest.raises(cxw.SequenceError):
        w.end()
    w.leaf("r")
    with pytest.raises(cxw.SequenceError) as e:
        w.start("second")
    assert e.value.status_name == "SEQUENCE_ERROR"
    w.close()
    with pytest.raises(cxw.SequenceError):
        w.text("after")
    assert w.getvalue() == b"<r></r>"


def test_a_refused_attribute_stops_start_where_the_c_calls_stop():
    # The tag is started and the first attribute given, as the C calls
    # leave it; leaf() writes nothing of its element.
    w = cxw.Writer()
    w.start("p")
    with pytest.raises(cxw.DataError):
        w.leaf("r", "a", "1", "b", "\x02", "text")
    assert w.depth == 1
    with pytest.raises(cxw.DataError):
        w.start("r", "a", "1", "b", "\x02", "text")
    assert w.depth == 2
    w.end()
    w.end()
    w.close()
    assert w.getvalue() == b'<p><r a="1"></r></p>'


def test_a_file_objects_exception_passes_unchanged_and_fails_the_document():
    boom = RuntimeError("disk on fire")
    sink = Failing(100, boom)
    w = cxw.Writer(sink)
    w.start("r")
    with pytest.raises(RuntimeError) as e:
        for _ in range(10_000):
            w.text("0123456789")
    assert e.value is boom
    assert w.failed
    for call in (lambda: w.text("x"), lambda: w.end(), w.close, w.flush):
        with pytest.raises(cxw.FailedDocumentError) as f:
            call()
        assert f.value.status_name == "IO_ERROR"
    w.abandon()
    assert not w.failed
    with pytest.raises(cxw.SequenceError):
        w.text("x")


def test_a_failing_flush_passes_unchanged():
    class BadFlush(io.BytesIO):
        def flush(self):
            raise OSError(errno.EIO, "flush failed")

    w = cxw.Writer(BadFlush())
    w.leaf("r")
    with pytest.raises(OSError) as e:
        w.close()
    assert e.value.errno == errno.EIO
    assert w.failed


def test_a_full_disk_is_oserror_with_errno_and_file_name():
    with pytest.raises(OSError) as e:
        with cxw.Writer("/dev/full") as w:
            with w.element("r"):
                for _ in range(100_000):
                    w.text("0123456789")
    assert e.value.errno == errno.ENOSPC and e.value.filename == "/dev/full"
    assert not isinstance(e.value, cxw.Error)
    # Small documents fail when the document ends and flushes.
    w = cxw.Writer("/dev/full")
    w.leaf("r")
    with pytest.raises(OSError) as e:
        w.close()
    assert e.value.errno == errno.ENOSPC
    with pytest.raises(cxw.FailedDocumentError):
        w.close()
    w.abandon()


def test_a_path_that_cannot_be_opened(tmp_path):
    missing = tmp_path / "no" / "such.xml"
    with pytest.raises(FileNotFoundError) as e:
        cxw.Writer(missing)
    assert e.value.filename == missing
    with pytest.raises(TypeError):
        cxw.Writer(42)
    with pytest.raises(TypeError, match="text file"):
        cxw.Writer(io.StringIO())
    with pytest.raises(TypeError):
        cxw.Writer(indent=4)
    for unit in ("x", " \0"):
        with pytest.raises(cxw.DataError) as e:
            cxw.Writer(indent=unit)
        assert e.value.status_name == "BAD_INDENT"


def test_reentry_from_the_sink_is_refused():
    class Reentrant:
        def write(self, b):
            w.text("again")

    w = cxw.Writer(Reentrant())
    w.start("r")
    with pytest.raises(cxw.SequenceError):
        w.text("x" * 100_000)
    w.abandon()


def test_a_second_thread_gets_an_error_while_elements_are_open():
    w = cxw.Writer()
    w.start("r")
    seen = []

    def other():
        for call in (lambda: w.text("x"), lambda: w.end(), lambda: w.start("s"), w.close):
            try:
                call()
                seen.append(None)
            except cxw.SequenceError as e:
                seen.append(e.status_name)

    t = threading.Thread(target=other)
    t.start()
    t.join()
    assert seen == ["SEQUENCE_ERROR"] * 4
    w.end()
    # No element open: another thread may take the writer over.
    t = threading.Thread(target=w.close)
    t.start()
    t.join()
    assert w.getvalue() == b"<r></r>"


def test_threads_hammering_one_writer_do_not_crash():
    class Slow(io.BytesIO):
        # Lets the other threads run while the sink writes.
        def write(self, b):
            time.sleep(0)
            return super().write(b)

    w = cxw.Writer(Slow())
    w.start("r")
    errors = []

    def run():
        for i in range(2000):
            try:
                with w.element("e", i=i):
                    w.text("t" * (i % 50) * 40)
            except cxw.Error as e:
                errors.append(type(e))

    threads = [threading.Thread(target=run) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert set(errors) <= {cxw.SequenceError}
    w.abandon()


def test_handles_outlive_their_writer():
    w = cxw.Writer("/dev/null")
    e = w.declare_element("e")
    a = w.declare_attribute("a")
    w.start(e)
    w.start(e, a, 1)
    del w
    gc.collect()
    other = cxw.Writer()
    with pytest.raises(cxw.SequenceError):
        other.start(e)
    with pytest.raises(cxw.SequenceError):
        other.leaf("x", a, 1)
    assert e.tag == "e" and "ElementName" in repr(e)


def test_handles_of_another_writer_are_refused():
    w1, w2 = cxw.Writer(), cxw.Writer()
    e = w1.declare_element("e")
    with pytest.raises(cxw.DataError):
        w2.start(e)
    with pytest.raises(cxw.DataError):
        w2.set_element_only(e)


def test_a_subclass_must_initialise_the_writer():
    class Sub(cxw.Writer):
        def __init__(self):
            pass

    with pytest.raises(TypeError):
        Sub()


def test_a_writer_deleted_with_open_elements_and_scopes(tmp_path):
    path = tmp_path / "gone.xml"
    w = cxw.Writer(path)
    scope = w.element("r")
    w.start("s")
    del w
    # The scope keeps its writer; leaving it with s open is refused.
    with pytest.raises(cxw.SequenceError):
        with scope:
            pass
    del scope
    gc.collect()
    # Abandoned: the start tag of r, written when s started, and nothing more.
    assert path.read_bytes() == b"<r>"


def test_huge_values_are_written_or_refused():
    big = "é" * (50 * 1024 * 1024)
    w = cxw.Writer(open(os.devnull, "wb"))
    w.leaf("r", "a", big[:1000], big)
    w.close()
    with pytest.raises((MemoryError, cxw.DataError)):
        cxw.Writer().start("a" * (1100 * 1024 * 1024))


def test_hostile_names_and_values_cannot_pull_memory_away():
    # Python code run while a call converts its arguments (a sequence's
    # items, a str subclass's hash) changes the dict the values came from.
    w = cxw.Writer()
    attrib = {}
    armed = []

    class Evil(str):
        def __hash__(self):
            if armed:
                attrib.clear()
            return 1

    class Seq:
        def __len__(self):
            return 2

        def __getitem__(self, i):
            if i >= 2:
                raise IndexError
            attrib.clear()
            return i

    attrib.update({"a": "x" * 100, "b": Seq(), Evil("c"): "v"})
    armed.append(True)
    w.start("r")
    with w.element("e", attrib):
        pass
    w.end()
    w.close()
    assert w.getvalue() == b'<r><e a="' + b"x" * 100 + b'" b="0 1" c="v"></e></r>'


@pytest.mark.parametrize("make", [
    lambda: cxw.ElementName(), lambda: cxw.AttributeName.__new__(cxw.AttributeName),
    lambda: cxw.ElementScope(), lambda: cxw.ElementScope.__new__(cxw.ElementScope),
    lambda: __import__("copy").copy(cxw.Writer().declare_element("e")),
    lambda: cxw.Writer.__new__(cxw.Writer).text("x"),
])
def test_objects_only_a_writer_makes(make):
    with pytest.raises(TypeError):
        make()


def test_messages_name_the_call_and_the_value_at_fault():
    w = cxw.Writer()
    with pytest.raises(cxw.DataError) as e:
        w.start("a b")
    assert str(e.value) == ('Bad NAME: cxwDeclareElement: element type "a b" is not an NCName: '
                            'it holds " "')
    w.start("r")
    with pytest.raises(cxw.SequenceError) as e:
        w.close()
    assert 'element "r" is still open' in str(e.value)


def test_a_long_text_to_a_file_lets_other_threads_run(tmp_path):
    path = tmp_path / "long.xml"
    w = cxw.Writer(path)
    w.start("r")
    big = "x" * (64 * 1024 * 1024)
    seen = []
    stop = threading.Event()

    def other():
        while not stop.is_set():
            try:
                w.text("y")
                seen.append("written")
            except cxw.SequenceError as e:
                seen.append(str(e))
            time.sleep(0)

    t = threading.Thread(target=other)
    t.start()
    try:
        w.text(big)
    finally:
        stop.set()
        t.join()
    assert "written" not in seen  # r is open in the main thread: refused
    assert any("busy" in m for m in seen)  # it ran during the long write
    w.end()
    w.close()
    assert path.stat().st_size == len("<r></r>") + len(big)
