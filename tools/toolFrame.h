// Shared frame of the condition tools: the error handler, the checks that
// keep a failed output from being reported as success, and the document
// calls every tool makes the same way.
#ifndef CXW_TOOLS_TOOLFRAME_H
#define CXW_TOOLS_TOOLFRAME_H

#include <cstdio>
#include <string>

#include "cxw/cxw.h"

// The writer takes its text as UTF-8 bytes; every text of the tools is ASCII.
inline constUtf8 utf(const char *s) { return reinterpret_cast<constUtf8>(s); }
inline constUtf8 utf(const std::string &s) { return utf(s.c_str()); }

// Writes "oops ERROR " and the message of the writer's last failure on
// standard error and exits with status 1.  A null writer (one that could not
// be created) is reported as "Memory allocation failed".
[[noreturn]] void oops(cxwWriter w);
// The same with a message of the tool's own.
[[noreturn]] void oops(const std::string &message);

namespace tools {

// Declares an element type or an attribute in no namespace, with *status as
// the status out-parameter; a missing handle ends the process through oops.
cxwElement declareElement(cxwWriter w, const char *type, cxwStatus *status);
cxwAttribute declareAttribute(cxwWriter w, const char *name, cxwStatus *status);

// A run makes all its calls whatever the writer answers (the writer stays
// consistent after a failure), remembers the first failure of any output,
// the writer's or its own, and reports it when it ends.
void note(cxwStatus result);
// Records a failed write of the tool's own to a stream.
void noteStream(bool ok);
bool failed();

// Starts a document on f with the root element and its line end.
void startDocument(cxwWriter w, FILE *f, cxwElement root);
// Text of the tool's own on standard output.
void print(const std::string &text);
void flushOutput();
// Follows every document written to standard output: " \n" and "\n", each
// flushed.
void trailer();

// Ends a run: flushes standard output, then reports the first failure
// ("I/O error" for a failure of the tool's own writes) as oops does and
// returns 1, or returns 0 when everything was written.
int finish(cxwWriter w);

// Runs a tool body: memory running out while it builds its tables is
// reported as a writer that ran out would be.
int runMain(int (*body)());

}  // namespace tools

#endif
