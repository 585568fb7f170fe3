// The output: the document's events replayed into a cxw writer, whose
// output is canonical by construction.  Names are declared to the writer
// once each; text is collected into runs.
#ifndef CXW_CANON_OUTPUT_H
#define CXW_CANON_OUTPUT_H

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cxw/cxw.h"
#include "form.h"
#include "names.h"
#include "namespaces.h"
#include "run.h"

namespace canon {

class Output {
  public:
    Output(Run &run, std::FILE *out, NamespaceContext &context, const Form &form)
        : run_(run), out_(out), context_(context), form_(form) {}
    ~Output() { cxwDispose(w_); }
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    // Makes the writer and starts the document; false (with the run's
    // failure) when that fails.
    bool startDocument();
    // Ends the document after the whole input was read.
    void endDocument();
    // After a fault in the document: the text read before it is part of
    // what was canonical before the fault.
    void flushAfterFault() {
        if (!run_.outputFailed() && textLength_ != 0)
            cxwAddCountedText(w_, u(text_), static_cast<int>(textLength_));
    }

    // The start tag of an element (name and attributes as expat reports
    // them), with the declarations and xml: attributes the form gives it;
    // root: it is the root of the subtree written.
    void startElement(const char *name, const char **atts, bool root);
    void endElement() {
        if (flushText()) check(cxwEndElement(w_));
        if (!open_.empty()) {
            ended_ = open_.back();
            open_.pop_back();
        }
        for (; !asked_.empty() && asked_.back()->askedAt == depth_; asked_.pop_back())
            asked_.back()->askedAt = 0;
        if (!undone_.empty() && undone_.back() == depth_) undone_.pop_back();
        --depth_;
    }
    // expat reports text in many pieces (each line end on its own); they go
    // to the writer in runs of up to kTextRun bytes.  A piece holds whole
    // characters, so a run does too.
    // Most pieces are a few bytes (a line end, a reference's replacement):
    // copied here, anything else out of line.
    void text(const char *s, int len) {
        size_t n = static_cast<size_t>(len);
        if (n > 16 || textLength_ + n > kTextRun) return longText(s, len);
        copySmall(text_ + textLength_, s, n);
        textLength_ += n;
    }
    void comment(const char *data) {
        if (flushText()) check(cxwComment(w_, u(data)));
    }
    void pi(const char *target, const char *data) {
        if (flushText()) check(cxwPI(w_, u(target), u(data)));
    }

  private:
    static constexpr size_t kTextRun = 1 << 16;
    // Copies n bytes, n at most 16, as two copies of a fixed size that may
    // overlap; nothing outside the n bytes is read.
    static void copySmall(char *d, const char *s, size_t n) {
        if (n >= 8) {
            std::memcpy(d, s, 8);
            std::memcpy(d + n - 8, s + n - 8, 8);
        } else if (n >= 4) {
            std::memcpy(d, s, 4);
            std::memcpy(d + n - 4, s + n - 4, 4);
        } else if (n != 0) {
            d[0] = s[0];
            d[n / 2] = s[n / 2];
            d[n - 1] = s[n - 1];
        }
    }
    static constUtf8 u(const char *s) { return reinterpret_cast<constUtf8>(s); }

    // A writer call that failed: a refused write is an output failure, any
    // other refusal a document the writer cannot write.
    bool check(cxwStatus st) { return st == CXW_SUCCESS || refused(st); }
    bool refused(cxwStatus st);
    void longText(const char *s, int len);
    void outputFailed();
    bool flushText() {
        if (textLength_ == 0) return true;
        cxwStatus st = cxwAddCountedText(w_, u(text_), static_cast<int>(textLength_));
        textLength_ = 0;
        return check(st);
    }

    cxwNamespace handleOf(Namespace *n, std::string_view uri);

    // The exclusive form asks the writer for the binding of each name's
    // namespace, except where an element it is written in asked for it
    // already: a namespace the document binds through one prefix only, and
    // that prefix to no other namespace, is then bound so until that element
    // ends, or, bound as the default namespace, until an element in no
    // namespace undoes it.
    bool inEffect(const Namespace *n) const {
        return n->askedAt != 0 && !n->prefixShared &&
               (!n->prefix.empty() || undone_.empty() || undone_.back() < n->askedAt);
    }
    void defaultUndone() {
        if (undone_.empty() || undone_.back() != depth_) undone_.push_back(depth_);
    }
    void asked(Namespace *n) {
        if (n->askedAt != 0) return;
        n->askedAt = depth_;
        asked_.push_back(n);
    }

    // An element or attribute name: its handle, its namespace (null for
    // none) and the prefix the document wrote it with.
    template <class H> struct Name {
        H h;
        Namespace *ns;
        const char *prefix; // null for none
        bool xmlBase;       // xml:base
        const char *key;    // the name as expat reports it (the table's copy)
        // Of an element type: the type that followed it last time, and the
        // type of its first child last time (see guessed).
        Name *next, *first;
    };
    template <class H, class Declare>
    Name<H> *name(NameTable<Name<H>> &table, const char *name, Declare declare);

    Run &run_;
    std::FILE *out_;
    NamespaceContext &context_;
    const Form &form_;
    cxwWriter w_ = nullptr;
    bool wroteElement_ = false;
    int depth_ = 0;                  // of the element being written
    std::vector<Namespace *> asked_; // those asked for, innermost last
    std::vector<int> undone_;        // depths of the open elements that undo the default
    NameTable<Name<cxwElement>> elements_;
    // The document's elements mostly come in the order they came before:
    // the type of the next one is guessed from the open elements and the
    // one that ended last among the children of the innermost (null: none
    // yet), and checked by its name before it is looked up.
    std::vector<Name<cxwElement> *> open_;
    Name<cxwElement> *ended_ = nullptr;
    Name<cxwElement> *firstRoot_ = nullptr;
    NameTable<Name<cxwAttribute>> attributes_;
    std::string local_;
    // Text not yet given to the writer, copied.
    char text_[kTextRun];
    size_t textLength_ = 0;
};

} // namespace canon

#endif
