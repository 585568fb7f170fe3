"""Memory: flat on a file and a file object whatever the document's size;
in memory, the document once (its bytes are the buffer it was written in).
Each measurement runs in a fresh interpreter, by its peak resident size."""

import os
import subprocess
import sys

import pytest

pytestmark = pytest.mark.skipif(os.environ.get("CXW_SANITIZED") == "1",
                                reason="the sanitizer keeps freed memory aside")

MB = 1024 * 1024

SCRIPT = r"""
import resource, sys
import cxw

class Discard:
    def write(self, b):
        return len(b)

def peak():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024

sink = {"path": "/dev/null", "stream": Discard(), "bytes": None}[sys.argv[1]]
count = int(sys.argv[2])
value = "v" * 90
w = cxw.Writer(sink)
e = w.declare_element("e")
a = w.declare_attribute("a")
w.start("doc")
w.leaf(e, a, value, value)   # everything set up before the measure
before = peak()
for i in range(count):
    w.leaf(e, a, value, value)
w.end()
w.close()
size = len(w.getvalue()) if sink is None else 0
print(peak() - before, size)
"""


def grows(sink, count):
    out = subprocess.run([sys.executable, "-c", SCRIPT, sink, str(count)], check=True,
                         capture_output=True, text=True, env=os.environ).stdout.split()
    return int(out[0]), int(out[1])


def test_file_and_stream_sinks_stay_flat():
    for sink in ("path", "stream"):
        small, _ = grows(sink, 10_000)
        large, _ = grows(sink, 1_000_000)  # about 200 MB of output
        assert large < small + 4 * MB, sink


def test_bytes_hold_the_document_once():
    growth, size = grows("bytes", 500_000)
    assert size > 90 * MB
    assert growth < size + size // 10 + 4 * MB
