"""examples/conditions.py writes exactly what the qwAlignment tool writes."""

import os
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLE = os.path.join(HERE, "..", "..", "examples", "conditions.py")
QW = os.environ.get("CXW_QWALIGNMENT")


@pytest.mark.skipif(not QW, reason="CXW_QWALIGNMENT names the qwAlignment tool")
def test_the_conditions_example_writes_what_qwalignment_writes(tmp_path):
    expected = subprocess.run([QW], cwd=tmp_path, capture_output=True, check=True).stdout
    got = subprocess.run([sys.executable, EXAMPLE], cwd=tmp_path, capture_output=True,
                         check=True).stdout
    assert got == expected
