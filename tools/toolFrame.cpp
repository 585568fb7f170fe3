#include "toolFrame.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

void oops(cxwWriter w) {
    // cxwNew fails only when memory runs out.
    if (!w) tools::outOfMemory();
    tools::stop(cxwLastErrorMessage(w));
}

namespace tools {

void stop(const char *message, const char *where, int err) {
    // No allocation here: this also ends a run that ran out of memory.
    std::fprintf(stderr, "oops ERROR %s", message);
    if (where) std::fprintf(stderr, ": %s", where);
    if (err) std::fprintf(stderr, ": %s", std::strerror(err));
    std::fputc('\n', stderr);
    std::exit(1);
}

void outOfMemory() {
    stop(cxwGetErrorMessage(nullptr, CXW_ALLOC_FAILED));
}

Output standardOutput() {
    return Output{stdout, "standard output"};
}

Output openFile(const char *name) {
    errno = 0;
    FILE *f = std::fopen(name, "w");
    if (!f && errno == ENOMEM) outOfMemory();
    if (!f) stop((std::string("cannot open ") + name).c_str(), nullptr, errno);
    return Output{f, name};
}

Frame::Frame(cxwWriter w) : w_(w), out_(standardOutput()) {
    if (!w_) oops(w_);
    errno = 0;
}

cxwElement Frame::declareElement(const char *type) {
    cxwStatus status;
    cxwElement e = cxwDeclareElement(w_, nullptr, utf(type), &status);
    if (!e) oops(w_);
    return e;
}

cxwAttribute Frame::declareAttribute(const char *name) {
    cxwStatus status;
    cxwAttribute a = cxwDeclareAttribute(w_, nullptr, utf(name), &status);
    if (!a) oops(w_);
    return a;
}

void Frame::check(cxwStatus result) {
    if (result == CXW_SUCCESS) {
        // A line-buffered stream (a terminal) takes a line whose write failed
        // as written: only its error flag tells.
        if (std::ferror(out_.stream)) failed(out_);
        // errno is cleared after every call that succeeded, so that the
        // reason given for a failed output is the one of its own write.
        errno = 0;
        return;
    }
    if (result == CXW_ALLOC_FAILED) outOfMemory();
    stop(cxwGetErrorMessage(w_, result), out_.name, result == CXW_IO_ERROR ? errno : 0);
}

void Frame::failed(const Output &out) {
    stop(cxwGetErrorMessage(w_, CXW_IO_ERROR), out.name, errno);
}

void Frame::startDocument(Output out, cxwElement root) {
    out_ = out;
    check(cxwStartDocFile(w_, out.stream));
    startElement(root);
    addText("\n");
}

void Frame::endDocument() {
    check(cxwEndDocument(w_));
    if (out_.stream != stdout && std::fclose(out_.stream) != 0) failed(out_);
    out_ = standardOutput();
}

void Frame::print(const std::string &text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0 || std::ferror(stdout))
        failed(standardOutput());
}

void Frame::trailer() {
    print(" \n");
    print("\n");
}

int runMain(int (*body)()) {
    // Memory running out in operator new (the tool's strings and containers,
    // Boost's included) ends the run at once: under a tight address-space
    // limit even the exception could not be allocated.
    std::set_new_handler(outOfMemory);
    try {
        return body();
    } catch (const std::bad_alloc &) {
        outOfMemory();
    }
}

} // namespace tools
