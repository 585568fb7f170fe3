// Shared frame of the condition tools: the error handler, the writer of a
// run with the rule that a run stops at its first failure, and the document
// calls every tool makes the same way.
#ifndef CXW_TOOLS_TOOLFRAME_H
#define CXW_TOOLS_TOOLFRAME_H

#include <cstdio>
#include <string>

#include "cxw/cxw.h"

// The writer takes its text as UTF-8 bytes; every text of the tools is ASCII.
inline constUtf8 utf(const char *s) {
    return reinterpret_cast<constUtf8>(s);
}
inline constUtf8 utf(const std::string &s) {
    return utf(s.c_str());
}

// Writes the failure line (see tools::stop) with the message of the writer's
// last failure and exits with status 1.  A null writer (one that could not
// be created) is reported as "Memory allocation failed".
[[noreturn]] void oops(cxwWriter w);

namespace tools {

// A program: its name and what its --help says it writes.
struct Program {
    const char *name;
    // The paragraphs of --help between the usage line and the options.
    const char *writes;
};

// The name of the running program (set by runMain), null when a tool's body
// runs without one.
extern const char *programName;

// Ends the process with status 1 after the failure line on standard error:
// "<program>: oops ERROR <message>" (without "<program>: " when no program
// name is set), followed by ": <where>" when where is given and ": <the
// system's text for err>" when err is not 0.  Scripts find a failure by the
// words "oops ERROR", which every such line holds.
[[noreturn]] void stop(const char *message, const char *where = nullptr, int err = 0);
// Ends the process with "oops ERROR Memory allocation failed": the end of
// every run that runs out of memory, in the writer or in the tool's own
// containers.
[[noreturn]] void outOfMemory();

// A stream a tool writes and the name its failures are reported under.
struct Output {
    FILE *stream;
    const char *name; // the file name, or "standard output"
};
Output standardOutput();
// Opens a file for writing (mode "w"); a file that cannot be opened ends the
// run with "oops ERROR cannot open <name>: <reason>".
Output openFile(const char *name);

// One run of a tool on its writer.  Every call is checked, and the first
// failure ends the process at once with the line that names the output and
// the reason: nothing more goes into that output, no later file is opened,
// and the exit status is 1.  An output failure reads "I/O error: <output>:
// <the system's reason>"; memory running out reads "Memory allocation
// failed".
class Frame {
  public:
    // w is the tool's writer, null when it could not be created.
    explicit Frame(cxwWriter w);
    Frame(const Frame &) = delete;
    Frame &operator=(const Frame &) = delete;

    // Declare an element type or an attribute in no namespace.
    cxwElement declareElement(const char *type);
    cxwAttribute declareAttribute(const char *name);

    // Starts a document on out with the root element and its line end.
    void startDocument(Output out, cxwElement root);
    // Ends the document (the writer flushes the stream); a file is then
    // closed, complete, before the tool opens the next one.
    void endDocument();

    void startElement(cxwElement e) { check(cxwStartElement(e)); }
    void addAttribute(cxwAttribute a, const char *value) { check(cxwAddAttribute(a, utf(value))); }
    void addAttribute(cxwAttribute a, const std::string &value) { addAttribute(a, value.c_str()); }
    void addText(const char *text) { check(cxwAddText(w_, utf(text))); }
    void addText(const std::string &text) { addText(text.c_str()); }
    void endElement() { check(cxwEndElement(w_)); }

    // Text of the tool's own on standard output, flushed.
    void print(const std::string &text);
    // Follows every document written to standard output: " \n" and "\n",
    // each flushed.
    void trailer();

  private:
    void check(cxwStatus result);
    // A write or a close of the tool's own on out that failed.
    [[noreturn]] void failed(const Output &out);

    cxwWriter w_;
    // The output the next failure is reported under: the document's stream
    // while a document is open, standard output otherwise.
    Output out_;
};

// The main of a tool.  Without arguments it runs the body and returns its
// exit status.  "--help" prints the usage line and what the program writes,
// "--version" the program's name and the version; both write that on
// standard output alone and return 0 (1 after the failure line when it
// cannot be written).  Any other command line writes nothing but the fault
// and the usage on standard error, and returns 2.
int runMain(int argc, char **argv, const Program &program, int (*body)());

} // namespace tools

#endif
