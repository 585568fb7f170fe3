"""The exceptions of cxw: a refused call raises one of these."""

# The names of the writer's status codes, by value (as cxw.h numbers them).
STATUS_NAMES = (
    "SUCCESS", "BAD_UTF8", "NON_XML_CHARACTER", "BAD_NAME", "ALLOC_FAILED",
    "BAD_NAMESPACE_NAME", "INTERNAL_ERROR", "DUPLICATE_PREFIX", "SEQUENCE_ERROR",
    "NO_START_TAG", "IO_ERROR", "MISSING_VALUE", "MALFORMED_COMMENT",
    "XML_PI_TARGET", "MALFORMED_PI", "DUPLICATE_ATTRIBUTE",
    "ATTRIBUTE_IN_DEFAULT_NAMESPACE", "DUPLICATE_NAMESPACE",
    "BAD_DEFAULT_DECLARATION", "TEXT_IN_ELEMENT_CONTENT", "BAD_EXTERNAL_ID",
    "BAD_INDENT",
)


class Error(ValueError):
    """A call the writer refused: ``status`` is the writer's status code,
    ``status_name`` its name (``"BAD_NAME"``), ``str(e)`` the message."""

    def __init__(self, message, status):
        super().__init__(message)
        self.status = status

    @property
    def status_name(self):
        if 0 <= self.status < len(STATUS_NAMES):
            return STATUS_NAMES[self.status]
        return str(self.status)

    def __reduce__(self):
        return (type(self), (self.args[0], self.status))


class DataError(Error):
    """Refused data: a bad name, character, namespace name, comment, PI,
    identifier, a duplicate attribute, text in element-only content.  The
    document goes on as if the call had not been made."""


class SequenceError(Error):
    """A call out of sequence: no element to end, a second root element, an
    attribute after content, a prolog call after the prolog, a call after the
    document ended, or a call while another thread has elements open."""


class FailedDocumentError(SequenceError):
    """A call on a document whose output failed earlier (an OSError or the
    sink's own exception): nothing more is written until it is abandoned."""


# Shown and pickled as cxw.Error and so on, where users find them.
for _cls in (Error, DataError, SequenceError, FailedDocumentError):
    _cls.__module__ = "cxw"
del _cls
