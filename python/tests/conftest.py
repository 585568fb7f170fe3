import io

import pytest
from lxml import etree

import cxw


def pytest_configure(config):
    # Many tests drop writers with their document open on purpose.
    config.addinivalue_line("filterwarnings", "ignore:cxw.Writer dropped:ResourceWarning")


def canonical(data):
    """lxml's C14N 1.0 (with comments) of a document's bytes, after the
    prolog: what cxw's output must equal."""
    root = etree.fromstring(data, etree.XMLParser(resolve_entities=False, no_network=True))
    return etree.tostring(root.getroottree(), method="c14n", with_comments=True)


def body(data):
    """The document after its prolog (XML declaration, document type)."""
    while data.startswith(b"<?xml ") or data.startswith(b"<!DOCTYPE"):
        data = data[data.index(b">") + 2:]
    return data


@pytest.fixture
def check_canonical():
    def check(data):
        assert canonical(data) == body(data)
    return check


def write(build, sink=None, **kw):
    """Runs build(w) on a new writer and returns the bytes."""
    w = cxw.Writer(sink, **kw)
    build(w)
    w.close()
    return w.getvalue() if sink is None else None


@pytest.fixture
def doc():
    return write


class Failing(io.RawIOBase):
    """A binary file object whose write raises after `good` bytes."""

    def __init__(self, good, exc=None):
        self.good = good
        self.taken = bytearray()
        self.exc = exc or RuntimeError("disk on fire")

    def writable(self):
        return True

    def write(self, b):
        if len(self.taken) + len(b) > self.good:
            raise self.exc
        self.taken += b
        return len(b)
