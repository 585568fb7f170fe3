// cxwcanon [OPTIONS] [FILE | -]: writes the canonical form of a document
// (standard input when no FILE or "-" is given) to standard output: Canonical
// XML 1.0, 1.1 or the exclusive form, of the whole document or of one
// element's subtree, with or without comments and signatures.  Exit status
// 0 when the whole document was read and its canonical form written, 1 when
// it could not be read, canonicalized or written or its subtree ID names no
// element or several (one line on standard error says why), 2 for a wrong
// command line.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "canon.h"

namespace {

const char *const kUsage =
    "Usage: cxwcanon [--without-comments] [--exclusive [--prefixes LIST] | --c14n11]\n"
    "                [--subtree-id ID [--id-attr ATTRIBUTE]...] [--enveloped-signature]\n"
    "                [FILE | -]\n"
    "       cxwcanon --help | --version\n";

// --help: what the program does, then its options by what they choose.
const char *const kHelp =
    "\n"
    "Writes the canonical form of an XML document (FILE, or standard input when\n"
    "FILE is missing or -) to standard output: Canonical XML 1.0 of the whole\n"
    "document, with comments, unless the options say otherwise. The document is\n"
    "read as it streams, in constant memory; nothing external (DTD, entity,\n"
    "network) is ever read.\n"
    "\n"
    "The form:\n"
    "  --exclusive            Exclusive XML Canonicalization 1.0\n"
    "  --prefixes LIST        its InclusiveNamespaces PrefixList: prefixes\n"
    "                         separated by spaces, #default the default namespace\n"
    "  --c14n11               Canonical XML 1.1\n"
    "  --without-comments     leave comments out\n"
    "\n"
    "The nodes written:\n"
    "  --subtree-id ID        only the element whose ID is ID, with its content\n"
    "                         (an attribute declared ID in the internal subset,\n"
    "                         xml:id, or Id, ID or id in no namespace)\n"
    "  --id-attr ATTRIBUTE    one more ID attribute: {namespace name}local, or\n"
    "                         local in no namespace (may be repeated)\n"
    "  --enveloped-signature  leave out every Signature element of\n"
    "                         http://www.w3.org/2000/09/xmldsig# with its content\n"
    "\n"
    "The program:\n"
    "  --help                 print this text and exit\n"
    "  --version              print the version and exit\n"
    "  --                     what follows is the FILE, even if it begins with -\n"
    "\n"
    "Exit status: 0 written; 1 the document could not be read, canonicalized or\n"
    "written, or no element or more than one has the subtree's ID (the output\n"
    "may have begun: only the status says it is whole), with one line on\n"
    "standard error that says why; 2 a wrong command line.\n";

// A command line's argument as a message shows it: in quotes, with bytes
// that would act on a terminal (controls, DEL) as \xHH.
std::string shown(const std::string &arg) {
    std::string s = "'";
    for (unsigned char c : arg) {
        if (c < 0x20 || c == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            s += hex;
        } else {
            s += static_cast<char>(c);
        }
    }
    return s + "'";
}

int usage(const std::string &why) {
    std::fprintf(stderr, "cxwcanon: %s\n%sRun 'cxwcanon --help' for the options.\n", why.c_str(),
                 kUsage);
    return 2;
}

int report(const std::string &error) {
    std::fprintf(stderr, "cxwcanon: %s\n", error.c_str());
    return 1;
}

// The text of --help or --version on standard output, which may fail.
int answer(const std::string &text) {
    errno = 0;
    if (std::fputs(text.c_str(), stdout) == EOF || std::fflush(stdout) != 0)
        return report(std::string("standard output: ") + std::strerror(errno ? errno : EIO));
    return 0;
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
    bool optionsDone = false, hasPrefixes = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option's value: the next argument.
        auto value = [&](std::string *v) {
            if (i + 1 >= argc) return false;
            *v = argv[++i];
            return true;
        };
        if (!optionsDone && arg == "--without-comments") {
            options.comments = false;
        } else if (!optionsDone && arg == "--exclusive") {
            if (options.form == canon::Options::Form::Inclusive11)
                return usage("--exclusive and --c14n11 are two forms: choose one");
            options.form = canon::Options::Form::Exclusive10;
        } else if (!optionsDone && arg == "--c14n11") {
            if (options.form == canon::Options::Form::Exclusive10)
                return usage("--exclusive and --c14n11 are two forms: choose one");
            options.form = canon::Options::Form::Inclusive11;
        } else if (!optionsDone && arg == "--prefixes") {
            std::string list;
            if (!value(&list)) return usage("--prefixes needs a list of prefixes");
            for (size_t at = 0; at < list.size();) {
                size_t end = list.find_first_of(" \t\n\r", at);
                if (end == std::string::npos) end = list.size();
                if (end > at) options.inclusivePrefixes.push_back(list.substr(at, end - at));
                at = end + 1;
            }
            hasPrefixes = true;
        } else if (!optionsDone && arg == "--subtree-id") {
            if (options.hasSubtree) return usage("one --subtree-id only");
            if (!value(&options.subtreeId)) return usage("--subtree-id needs an ID");
            options.hasSubtree = true;
        } else if (!optionsDone && arg == "--id-attr") {
            std::string a;
            if (!value(&a)) return usage("--id-attr needs an attribute name");
            options.idAttributes.push_back(a);
        } else if (!optionsDone && arg == "--enveloped-signature") {
            options.envelopedSignature = true;
        } else if (!optionsDone && arg == "--help") {
            return answer(std::string(kUsage) + kHelp);
        } else if (!optionsDone && arg == "--version") {
            return answer("cxwcanon (cxw) " CXW_TOOLS_VERSION "\n");
        } else if (!optionsDone && arg == "--") {
            optionsDone = true;
        } else if (!optionsDone && arg.size() > 1 && arg[0] == '-') {
            return usage("unknown option " + shown(arg));
        } else if (file != nullptr) {
            return usage("more than one input");
        } else {
            file = argv[i];
        }
    }
    if (hasPrefixes && options.form != canon::Options::Form::Exclusive10)
        return usage("--prefixes belongs to --exclusive");
    std::string wrong = canon::optionsError(options);
    if (!wrong.empty()) return usage(wrong);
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
