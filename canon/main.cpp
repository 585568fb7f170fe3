// cxwcanon [--without-comments] [FILE | -]: writes the canonical XML 1.0
// form of a document (standard input when no FILE or "-" is given) to
// standard output.  Exit status 0 when the whole document was written, 1
// when it could not be read, canonicalized or written (one line on standard
// error says why), 2 for a wrong command line.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "canon.h"

namespace {

const char *const kUsage = "usage: cxwcanon [--without-comments] [FILE | -]\n";

int usage(const std::string &why) {
    std::fprintf(stderr, "cxwcanon: %s\n%s", why.c_str(), kUsage);
    return 2;
}

int report(const std::string &error) {
    std::fprintf(stderr, "cxwcanon: %s\n", error.c_str());
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    // Memory running out in operator new ends the run at once with one line:
    // under a tight address-space limit even the exception could not be
    // allocated.
    std::set_new_handler([] {
        std::fputs("cxwcanon: Memory allocation failed\n", stderr);
        std::exit(1);
    });
    canon::Options options;
    const char *file = nullptr;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (!optionsDone && arg == "--without-comments") {
            options.comments = false;
        } else if (!optionsDone && arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!optionsDone && arg == "--") {
            optionsDone = true;
        } else if (!optionsDone && arg.size() > 1 && arg[0] == '-') {
            return usage("unknown option " + arg);
        } else if (file != nullptr) {
            return usage("more than one input");
        } else {
            file = argv[i];
        }
    }
    std::string name = file && std::strcmp(file, "-") != 0 ? file : "standard input";
    std::FILE *in = stdin;
    if (file && std::strcmp(file, "-") != 0) {
        in = std::fopen(file, "rb");
        if (in == nullptr) return report(name + ": " + std::strerror(errno));
    }
    static char outBuf[1 << 16];
    std::setvbuf(stdout, outBuf, _IOFBF, sizeof outBuf);
    std::string error;
    bool ok = canon::canonicalize(in, name, stdout, options, &error);
    // What was written before a failure is flushed too: it is the canonical
    // form of the document up to the fault.
    if (std::fflush(stdout) != 0 && ok) {
        ok = false;
        error = std::string("standard output: ") + std::strerror(errno);
    }
    return ok ? 0 : report(error);
}
