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

const char *programName = nullptr;

void stop(const char *message, const char *where, int err) {
    // No allocation here: this also ends a run that ran out of memory.
    if (programName) std::fprintf(stderr, "%s: ", programName);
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

namespace {

// A command line's argument as it is refused: in quotes, with bytes that
// would act on a terminal (controls, DEL) shown as \xHH.
void printArgument(const char *arg) {
    std::fputc('\'', stderr);
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(arg); *c; ++c) {
        if (*c < 0x20 || *c == 0x7f)
            std::fprintf(stderr, "\\x%02X", *c);
        else
            std::fputc(*c, stderr);
    }
    std::fputc('\'', stderr);
}

void printUsage(FILE *to, const Program &program) {
    std::fprintf(to, "Usage: %s [--help | --version]\n", program.name);
}

// Text of --help or --version on standard output; a failed write ends the
// run with the failure line that names standard output.
int answer(const std::string &text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0 || std::ferror(stdout))
        stop(cxwGetErrorMessage(nullptr, CXW_IO_ERROR), "standard output", errno);
    return 0;
}

} // namespace

int runMain(int argc, char **argv, const Program &program, int (*body)()) {
    programName = program.name;
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::string usage = std::string("Usage: ") + program.name + " [--help | --version]\n\n";
        return answer(usage + program.writes +
                      "\nOptions:\n"
                      "  --help     print this text and exit\n"
                      "  --version  print the version and exit\n");
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return answer(std::string(program.name) + " (cxw) " + CXW_TOOLS_VERSION + "\n");
    if (argc > 1) {
        std::fprintf(stderr, "%s: ", program.name);
        if (argc > 2) {
            std::fputs("too many arguments", stderr);
        } else {
            std::fputs("unknown argument ", stderr);
            printArgument(argv[1]);
        }
        std::fputc('\n', stderr);
        printUsage(stderr, program);
        std::fprintf(stderr, "Run '%s --help' for what it writes.\n", program.name);
        return 2;
    }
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
