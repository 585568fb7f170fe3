"""cxw: canonical XML, written as you go.

    import cxw
    with cxw.Writer("out.xml") as w:
        with w.element("{urn:example}doc", version=2):
            w.text("a < b")

Every name and character is checked as it is written, attribute values and
numbers are written in one canonical form, and the bytes are their own
canonical form (C14N 1.0 with comments).  docs/python.md describes it all.
"""

from ._errors import DataError, Error, FailedDocumentError, SequenceError
from ._cxw import AttributeName, ElementName, ElementScope, Writer, version

__all__ = [
    "Writer", "ElementName", "AttributeName", "ElementScope",
    "Error", "DataError", "SequenceError", "FailedDocumentError", "version",
]
