// Where a Python writer's document goes: a file it opened (the C stream
// sink), a file object (the C sender, gathering 64 KiB per write call) or
// bytes in memory (the C sender, appending in place to the block that
// becomes the bytes object).
#ifndef CXW_PYTHON_SINKS_H
#define CXW_PYTHON_SINKS_H

#include "writer.h"

namespace cxwpy {

// Opens path for writing and starts the document on it; false with OSError
// (and its file name) set.
bool startPath(Writer *pw, PyObject *path);
// Starts the document on a file object with a write method.
bool startStream(Writer *pw, PyObject *stream);
// Starts the document in memory.
bool startBytes(Writer *pw);

// After cxwEndDocument succeeded: closes the file (OSError when that fails)
// or makes the bytes object.
bool finishSink(Writer *pw);
// Forgets the sink's output: closes the file, drops gathered or held bytes.
void dropSink(Writer *pw);

} // namespace cxwpy

#endif
