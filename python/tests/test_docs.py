"""The Python examples of docs/python.md and the README run as shown (their
assertions included)."""

import os
import re

import pytest

import cxw

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def examples(doc):
    with open(os.path.join(ROOT, doc), encoding="utf-8") as f:
        return re.findall(r"```python\n(.*?)```", f.read(), re.S)


CASES = [(doc, i, code) for doc in ("docs/python.md", "README.md")
         for i, code in enumerate(examples(doc))]


@pytest.mark.parametrize("doc,index,code", CASES, ids=[f"{d}#{i}" for d, i, _ in CASES])
def test_example_runs(doc, index, code, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    # Each example may use cxw as imported by the first, and names.
    exec(compile(code, f"{doc} example {index}", "exec"), {"cxw": cxw, "names": ["QWT1", "QWT2"]})
