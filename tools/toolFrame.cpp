/*
 * Gives the condition tools their common way to fail and to write. Handles that cannot be declared
 * end the process at once through oops, while output failures go through note into one
 * process-wide status. finish turns that status into the exit code, so it must come last.
 */
#include "toolFrame.h"

#include <cstdlib>
#include <new>

void oops(cxwWriter w) {
    // cxwNew fails only when memory runs out.
    oops(std::string(w ? cxwLastErrorMessage(w) : "Memory allocation failed"));
}

namespace {
// The one line every failure of a tool ends with.
void printError(const char *message) { std::fprintf(stderr, "oops ERROR %s\n", message); }
}  // namespace

void oops(const std::string &message) {
    printError(message.c_str());
    std::exit(1);
}

namespace tools {

namespace {
cxwStatus firstFailure = CXW_SUCCESS;
}

cxwElement declareElement(cxwWriter w, const char *type, cxwStatus *status) {
    cxwElement e = cxwDeclareElement(w, nullptr, utf(type), status);
    if (!e) oops(w);
    return e;
}

cxwAttribute declareAttribute(cxwWriter w, const char *name, cxwStatus *status) {
    cxwAttribute a = cxwDeclareAttribute(w, nullptr, utf(name), status);
    if (!a) oops(w);
    return a;
}

void note(cxwStatus result) {
    // Later failures are dropped, so the report names the first one.
    if (result != CXW_SUCCESS && firstFailure == CXW_SUCCESS) firstFailure = result;
}

void noteStream(bool ok) { note(ok ? CXW_SUCCESS : CXW_IO_ERROR); }

bool failed() { return firstFailure != CXW_SUCCESS; }

void startDocument(cxwWriter w, FILE *f, cxwElement root) {
    note(cxwStartDocFile(w, f));
    note(cxwStartElement(root));
    note(cxwAddText(w, utf("\n")));
}

void print(const std::string &text) {
    noteStream(std::fwrite(text.data(), 1, text.size(), stdout) == text.size());
}

void flushOutput() { noteStream(std::fflush(stdout) == 0); }

void trailer() {
    print(" \n");
    flushOutput();
    print("\n");
    flushOutput();
}

int finish(cxwWriter w) {
    flushOutput();
    // Catches an earlier write error on the stream that the flush itself need not report.
    noteStream(!std::ferror(stdout));
    if (!failed()) return 0;
    // The message is looked up by code because the failure may come from noteStream, which the
    // writer knows nothing of.
    printError(cxwGetErrorMessage(w, firstFailure));
    return 1;
}

int runMain(int (*body)()) {
    try {
        return body();
    } catch (const std::bad_alloc &) {
        oops(static_cast<cxwWriter>(nullptr));
    }
}

}  // namespace tools
