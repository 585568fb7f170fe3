"""Any call with any arguments: an exception at most, never a crash (the
sanitizer build runs this too), and the writer still usable afterwards."""

import io

from hypothesis import given, settings
from hypothesis import strategies as st

import cxw

_other = cxw.Writer()
_gone = cxw.Writer()
GONE_ELEMENT = _gone.declare_element("e")
GONE_ATTRIBUTE = _gone.declare_attribute("a")
del _gone
OTHER_ELEMENT = _other.declare_element("e")


class EvilIndex:
    def __index__(self):
        raise RuntimeError("no index")


class EvilSequence:
    def __len__(self):
        return 3

    def __getitem__(self, i):
        if i == 1:
            raise KeyError(i)
        return i


class EvilStr(str):
    def __hash__(self):
        raise RuntimeError("no hash")


ODD = [
    None, 0, -1, 2**70, -2**70, 1.5, float("nan"), float("-inf"), True, "", "a", "a b",
    "{urn:x}a", "{urn:x", "{}a", "\x00", "\ud800", "é€😀", "x" * 5000, b"", b"\xff", b"ok",
    bytearray(b"x"), [], [1, 2.5], [1, "x"], (True, False), {1: 2}, {"a": 1}, object(),
    EvilIndex(), EvilSequence(), EvilStr("e"), range(3), GONE_ELEMENT, GONE_ATTRIBUTE,
    OTHER_ELEMENT, io.BytesIO(), "xmlns", "xml", "-", "--", "?>", " ",
]

METHODS = ["text", "start", "leaf", "end", "element", "comment", "pi", "xml_declaration",
           "doctype", "namespace", "set_element_only", "declare_element", "declare_attribute",
           "flush", "close", "abandon", "getvalue"]

arguments = st.lists(st.sampled_from(ODD), max_size=5)
keywords = st.dictionaries(st.sampled_from(["a", "b", "standalone", "public_id", "system_id",
                                            "data", "tail"]), st.sampled_from(ODD), max_size=2)
calls = st.lists(st.tuples(st.sampled_from(METHODS), arguments, keywords), max_size=30)


def run(w, program):
    for name, args, kwargs in program:
        try:
            r = getattr(w, name)(*args, **kwargs)
            if isinstance(r, cxw.ElementScope) and args and args[0] is not None:
                with r:
                    pass
        except (cxw.Error, TypeError, ValueError, OverflowError, RuntimeError, KeyError,
                MemoryError):
            pass


@settings(max_examples=1500, deadline=None)
@given(calls, st.sampled_from(["bytes", "stream"]))
def test_any_call_with_any_arguments(program, sink):
    w = cxw.Writer(None if sink == "bytes" else io.BytesIO())
    run(w, program)
    # Still a writer: a new document on a new writer works, and this one
    # can always be given up.
    w.abandon()
    fresh = cxw.Writer()
    fresh.leaf("ok")
    fresh.close()
    assert fresh.getvalue() == b"<ok></ok>"
