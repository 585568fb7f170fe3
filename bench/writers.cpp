/*
 * Writes the shared workloads through cxw, libxml2, tinyxml2, plain fprintf and bare fwrite, each
 * behind a Writer whose write() turns the inputs into one document or into kSmallDocs of them. The
 * bytes go to the Sink's FILE, emptied at the start of write(), or to a route that just adds their
 * sizes to Sink::count. Line feeds and indentation are literal text in the code, so a change to
 * the markup of one writer has to be repeated in the others. The factories at the end hand out the
 * writers, and createDispose() covers their construction alone.
 */
#include "writers.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include <libxml/xmlwriter.h>
#include <tinyxml2.h>

#include "cxw/cxw.h"

namespace bench {

namespace {

inline constUtf8 U(const char *s) {
    return reinterpret_cast<constUtf8>(s);
}
inline const xmlChar *X(const char *s) {
    return reinterpret_cast<const xmlChar *>(s);
}

// ---- cxw -------------------------------------------------------------------

// The handles of one condition's names.
struct CxwCondition {
    // The start and attribute calls take a handle and no writer, so these handles tie the struct
    // to the writer it was built on. The `w` given to the methods below has to be that same
    // writer.
    cxwElement condition, paramVector;
    cxwAttribute name, classID, type;

    // With the redeclare variant this constructor runs again for each condition on a writer that
    // knows the names already, so what it costs there is five lookups.
    explicit CxwCondition(cxwWriter w) {
        cxwStatus st;
        paramVector = cxwDeclareElement(w, nullptr, U("paramVector"), &st);
        condition = cxwDeclareElement(w, nullptr, U("condition"), &st);
        name = cxwDeclareAttribute(w, nullptr, U("name"), &st);
        classID = cxwDeclareAttribute(w, nullptr, U("classID"), &st);
        type = cxwDeclareAttribute(w, nullptr, U("type"), &st);
    }
    void paramVectorElement(cxwWriter w, const char *n) const {
        cxwStartElement(paramVector);
        cxwAddAttribute(name, U(n));
        cxwAddAttribute(type, U("double"));
        cxwAddText(w, U("0 0 0"));
        cxwEndElement(w);
    }
    // A paramVector in one call.
    void wholeParamVector(const char *n) const {
        // The arrays run in parallel: values[k] belongs to attrs[k], and the 2 below is their
        // common length. The order name, type is that of paramVectorElement(), which gives the
        // same element in five calls.
        const cxwAttribute attrs[2] = {name, type};
        const constUtf8 values[2] = {U(n), U("double")};
        cxwWriteElement(paramVector, 2, attrs, values, nullptr, U("0 0 0"), CXW_NUL_TERMINATED);
    }
    // The condition with its two paramVector elements each in one call.
    void writeWhole(cxwWriter w, const char *n) const {
        // The condition itself keeps its separate start and end calls because text and child
        // elements alternate inside it; the single call serves the paramVector elements, whose
        // content is one text.
        cxwStartElement(condition);
        cxwAddAttribute(classID, U("6"));
        cxwAddAttribute(name, U(n));
        cxwAddText(w, U("\n    "));
        wholeParamVector("dPosXYZ");
        cxwAddText(w, U("\n    "));
        wholeParamVector("dRotXYZ");
        cxwAddText(w, U("\n  "));
        cxwEndElement(w);
        cxwAddText(w, U("\n  "));
    }
    // The indentation is added as text. The last "\n  " comes after the end tag and so belongs to
    // the root: it indents the next condition, and after the final one it stands right before the
    // root's end tag.
    void write(cxwWriter w, const char *n) const {
        cxwStartElement(condition);
        // classID goes before name, which is the sorted order; the writers that emit attributes in
        // call order have to use the same one.
        cxwAddAttribute(classID, U("6"));
        cxwAddAttribute(name, U(n));
        cxwAddText(w, U("\n    "));
        paramVectorElement(w, "dPosXYZ");
        cxwAddText(w, U("\n    "));
        paramVectorElement(w, "dRotXYZ");
        cxwAddText(w, U("\n  "));
        cxwEndElement(w);
        cxwAddText(w, U("\n  "));
    }
};

// Text that arrives without an end pointer has to be measured with strlen, so this route reads the
// bytes once; the bounded one below gets by with a subtraction.
cxwStatus countSend(void *u, constUtf8 t) {
    static_cast<Sink *>(u)->count += strlen(reinterpret_cast<const char *>(t));
    return CXW_SUCCESS;
}
// The range is half open: `e` points just past the last byte.
cxwStatus countSendBounded(void *u, constUtf8 s, constUtf8 e) {
    static_cast<Sink *>(u)->count += size_t(e - s);
    return CXW_SUCCESS;
}
// The counter holds nothing back, so there is nothing to flush.
cxwStatus countFlush(void *) {
    return CXW_SUCCESS;
}
cxwSender gCountSender = {countSend, countSendBounded, countFlush};

// For counting, the Sink becomes the writer's user data before the document starts, since the send
// callbacks cast that pointer back to a Sink. It is the address of the caller's object, which has
// to live until the document has ended.
void cxwStartDoc(cxwWriter w, Sink &s) {
    if (s.file) {
        cxwStartDocFile(w, s.f);
    } else {
        cxwSetUserData(w, &s);
        cxwStartDocSender(w, &gCountSender);
    }
}

// One small document: the root and one condition.
void cxwSmallDoc(cxwWriter w, Sink &s, cxwElement zeda, const CxwCondition &c,
                 const std::string &n) {
    // `zeda` and the handles in `c` must come from `w`. The document is started and ended in here,
    // so it can be called again and again on one writer and one sink.
    cxwStartDoc(w, s);
    cxwStartElement(zeda);
    cxwAddText(w, U("\n  "));
    c.write(w, n.c_str());
    cxwEndElement(w);
    cxwEndDocument(w);
}

// Three variants in one class: the plain one, one that declares the condition's names anew for
// each condition (redeclare_), and one that writes the paramVector elements in a single call
// (whole_). The writer and its handles are made once in the constructor and reused by each
// write(), apart from the workload that makes its own writers.
class Cxw : public Writer {
  public:
    explicit Cxw(bool redeclare, bool whole = false)
        : redeclare_(redeclare), whole_(whole), w_(cxwNew(nullptr, nullptr, nullptr)), cond_(w_) {
        cxwStatus st;
        zeda_ = cxwDeclareElement(w_, nullptr, U("ZEDA"), &st);
        doc_ = cxwDeclareElement(w_, nullptr, U("doc"), &st);
        rec_ = cxwDeclareElement(w_, nullptr, U("rec"), &st);
        for (int k = 0; k < 8; ++k)
            attrs_[k] = cxwDeclareAttribute(w_, nullptr, U(kAttrNames[k]), &st);
        // The namespaces come first because the element and attribute declarations below take
        // their handles.
        cxwNamespace p = cxwDeclareNamespace(w_, U(kNsP), U("p"), &st);
        cxwNamespace q = cxwDeclareNamespace(w_, U(kNsQ), U("q"), &st);
        cxwNamespace r = cxwDeclareNamespace(w_, U(kNsR), U("r"), &st);
        root_ = cxwDeclareElement(w_, p, U("root"), &st);
        group_ = cxwDeclareElement(w_, q, U("group"), &st);
        item_ = cxwDeclareElement(w_, r, U("item"), &st);
        leaf_ = cxwDeclareElement(w_, p, U("leaf"), &st);
        // pid_ and id_ share the local name "id" but are different attributes: this one is in
        // namespace p and is written as p:id, while id_ has no namespace.
        pid_ = cxwDeclareAttribute(w_, p, U("id"), &st);
        qkind_ = cxwDeclareAttribute(w_, q, U("kind"), &st);
        id_ = cxwDeclareAttribute(w_, nullptr, U("id"), &st);
        qref_ = cxwDeclareAttribute(w_, q, U("ref"), &st);
        rw_ = cxwDeclareAttribute(w_, r, U("w"), &st);
    }
    ~Cxw() override { cxwDispose(w_); }
    const char *name() const override {
        return whole_ ? "cxw-element" : redeclare_ ? "cxw-redeclare" : "cxw";
    }
    bool writes(Workload wl) const override {
        // The two variants differ from plain cxw in the conditions alone, so they decline the
        // other workloads instead of measuring the same code twice.
        return !(redeclare_ || whole_) || wl == Workload::Conditions;
    }

    void write(Workload wl, Sink &s) override {
        // The file is emptied once per write(), not once per document, so the small documents
        // follow one another in it.
        if (s.file) s.rewindFile();
        const Inputs &in = inputs();
        // Both small-document workloads start and end their documents themselves and return before
        // the shared start and end further down.
        if (wl == Workload::SmallDocs) {
            for (size_t i = 0; i < kSmallDocs; ++i)
                cxwSmallDoc(w_, s, zeda_, cond_, in.conditionNames[i]);
            return;
        }
        if (wl == Workload::SmallDocsNewWriter) {
            for (size_t i = 0; i < kSmallDocs; ++i) {
                // Handles belong to the writer they were declared on, so the members of this class
                // are of no use here and the names are declared afresh. The temporary CxwCondition
                // lives until cxwSmallDoc() returns, which is before the writer is disposed.
                cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
                cxwStatus st;
                cxwElement zeda = cxwDeclareElement(w, nullptr, U("ZEDA"), &st);
                cxwSmallDoc(w, s, zeda, CxwCondition(w), in.conditionNames[i]);
                cxwDispose(w);
            }
            return;
        }
        // From here on there is one document: each case opens its root element and leaves it open,
        // and the two calls after the switch close the root and the document.
        cxwStartDoc(w_, s);
        switch (wl) {
        case Workload::Conditions:
            cxwStartElement(zeda_);
            cxwAddText(w_, U("\n  "));
            for (const std::string &n : in.conditionNames) {
                // As the tools' condition function does, the names declared
                // again on every condition.
                if (redeclare_)
                    CxwCondition(w_).write(w_, n.c_str());
                else if (whole_)
                    cond_.writeWhole(w_, n.c_str());
                else
                    cond_.write(w_, n.c_str());
            }
            break;
        case Workload::TextAscii:
        case Workload::TextUtf8:
            cxwStartElement(doc_);
            // The length is passed as an int, which fits because a chunk has at most 64 KiB.
            for (const std::string &c : wl == Workload::TextAscii ? in.asciiChunks : in.utf8Chunks)
                cxwAddCountedText(w_, U(c.data()), int(c.size()));
            break;
        case Workload::Attributes:
            cxwStartElement(doc_);
            cxwAddText(w_, U("\n"));
            for (const Record &r : in.records) {
                cxwStartElement(rec_);
                for (int k = 0; k < 8; ++k)
                    cxwAddAttribute(attrs_[k], U(r.values[k]));
                // The record has no content, yet it must come out as a start and an end tag, as
                // the fprintf writer spells it: <rec ...></rec>.
                cxwEndElement(w_);
                cxwAddText(w_, U("\n"));
            }
            break;
        case Workload::Namespaces:
            namespaces(in);
            break;
        default:
            break;
        }
        cxwEndElement(w_);
        cxwEndDocument(w_);
    }

  private:
    // Nests elements of three namespaces: the root in p, groups in q, items in r, and a leaf back
    // in p. No xmlns attribute is added here, since the declarations follow from the handles; the
    // other writers spell them out.
    void namespaces(const Inputs &in) {
        static const char *const ids[kItemsPerGroup] = {"i0", "i1", "i2", "i3"};
        cxwStartElement(root_);
        cxwAddText(w_, U("\n"));
        // Counts items across all groups. With 64 texts and 4 items per group the texts start over
        // every 16 groups. The other writers step through them in the same way, which the equal
        // output depends on.
        size_t t = 0;
        for (const std::string &g : in.groupIds) {
            cxwStartElement(group_);
            cxwAddAttribute(pid_, U(g.c_str()));
            cxwAddAttribute(qkind_, U("k"));
            cxwAddText(w_, U("\n "));
            for (int i = 0; i < kItemsPerGroup; ++i) {
                const std::string &text = in.itemTexts[t++ % in.itemTexts.size()];
                cxwStartElement(item_);
                cxwAddAttribute(id_, U(ids[i]));
                cxwAddAttribute(qref_, U(g.c_str()));
                cxwAddAttribute(rw_, U(text.c_str()));
                cxwAddText(w_, U(text.c_str()));
                cxwEndElement(w_);
            }
            cxwStartElement(leaf_);
            cxwAddText(w_, U("leaf"));
            cxwEndElement(w_);
            cxwEndElement(w_);
            cxwAddText(w_, U("\n"));
        }
    }

    bool redeclare_, whole_;
    // Has to stay ahead of cond_: members are initialized in the order of their declaration, and
    // cond_ declares its names on this writer.
    cxwWriter w_;
    CxwCondition cond_;
    cxwElement zeda_, doc_, rec_, root_, group_, item_, leaf_;
    cxwAttribute attrs_[8], pid_, qkind_, id_, qref_, rw_;
};

// ---- libxml2 ---------------------------------------------------------------

// Configured as close to cxw's form as it goes: no XML declaration (no
// StartDocument), no indentation, full end tags for empty elements, prefixed
// names and namespace declarations written as plain names and attributes in
// cxw's order.
class Libxml2 : public Writer {
  public:
    const char *name() const override { return "libxml2"; }
    void write(Workload wl, Sink &s) override {
        if (s.file) s.rewindFile();
        const Inputs &in = inputs();
        if (manyDocuments(wl)) {
            // One writer on one output buffer for every document, or a new
            // one for each; every document flushed at its end.
            xmlTextWriterPtr w = nullptr;
            // In SmallDocs the writer made in the first round serves all documents. In
            // SmallDocsNewWriter it is freed and reset to null at the end of each round, so the
            // next round makes another one.
            for (size_t i = 0; i < kSmallDocs; ++i) {
                if (!w) w = xmlNewTextWriter(open(s));
                xmlTextWriterStartElement(w, X("ZEDA"));
                xmlTextWriterWriteString(w, X("\n  "));
                condition(w, in.conditionNames[i]);
                xmlTextWriterFullEndElement(w);
                if (wl == Workload::SmallDocsNewWriter) {
                    // Freeing the writer also writes out what its output buffer still holds, so
                    // this branch needs no flush of its own. The FILE stays open, which the fflush
                    // below and the next document rely on.
                    xmlFreeTextWriter(w);
                    w = nullptr;
                } else {
                    xmlTextWriterFlush(w);
                }
                // A second layer to flush: libxml2 has handed its bytes to stdio, and this passes
                // them on to the file.
                if (s.file) fflush(s.f);
            }
            // Null after SmallDocsNewWriter, where the last round has freed its writer already.
            if (w) xmlFreeTextWriter(w);
            return;
        }
        xmlTextWriterPtr w = xmlNewTextWriter(open(s));
        switch (wl) {
        case Workload::Conditions:
            xmlTextWriterStartElement(w, X("ZEDA"));
            xmlTextWriterWriteString(w, X("\n  "));
            for (const std::string &n : in.conditionNames)
                condition(w, n);
            break;
        case Workload::TextAscii:
        case Workload::TextUtf8:
            xmlTextWriterStartElement(w, X("doc"));
            // This call takes a NUL-terminated string, which works because the generated chunks
            // contain no NUL byte.
            for (const std::string &c : wl == Workload::TextAscii ? in.asciiChunks : in.utf8Chunks)
                xmlTextWriterWriteString(w, X(c.c_str()));
            break;
        case Workload::Attributes:
            xmlTextWriterStartElement(w, X("doc"));
            xmlTextWriterWriteString(w, X("\n"));
            for (const Record &r : in.records) {
                xmlTextWriterStartElement(w, X("rec"));
                for (int k = 0; k < 8; ++k)
                    xmlTextWriterWriteAttribute(w, X(kAttrNames[k]), X(r.values[k]));
                // The full form writes <rec ...></rec>; xmlTextWriterEndElement would shorten the
                // empty element to <rec .../> and the bytes would differ.
                xmlTextWriterFullEndElement(w);
                xmlTextWriterWriteString(w, X("\n"));
            }
            break;
        case Workload::Namespaces: {
            static const char *const ids[kItemsPerGroup] = {"i0", "i1", "i2", "i3"};
            xmlTextWriterStartElement(w, X("p:root"));
            // To libxml2 this is an attribute like any other, and "p:root" a plain name, so
            // nothing here checks that a prefix is declared. An element that opens a new scope has
            // to carry its xmlns attribute by hand.
            xmlTextWriterWriteAttribute(w, X("xmlns:p"), X(kNsP));
            xmlTextWriterWriteString(w, X("\n"));
            size_t t = 0;
            for (const std::string &g : in.groupIds) {
                xmlTextWriterStartElement(w, X("q:group"));
                // Just q is declared here: p is in scope from the root, although p:id uses it. The
                // scope of r ends with each item, so every item declares it again.
                xmlTextWriterWriteAttribute(w, X("xmlns:q"), X(kNsQ));
                xmlTextWriterWriteAttribute(w, X("p:id"), X(g.c_str()));
                xmlTextWriterWriteAttribute(w, X("q:kind"), X("k"));
                xmlTextWriterWriteString(w, X("\n "));
                for (int i = 0; i < kItemsPerGroup; ++i) {
                    const std::string &text = in.itemTexts[t++ % in.itemTexts.size()];
                    xmlTextWriterStartElement(w, X("r:item"));
                    xmlTextWriterWriteAttribute(w, X("xmlns:r"), X(kNsR));
                    // The order after xmlns:r is the attribute without a namespace, then q, then
                    // r. libxml2 keeps the order of the calls, so it must be made right here.
                    xmlTextWriterWriteAttribute(w, X("id"), X(ids[i]));
                    xmlTextWriterWriteAttribute(w, X("q:ref"), X(g.c_str()));
                    xmlTextWriterWriteAttribute(w, X("r:w"), X(text.c_str()));
                    xmlTextWriterWriteString(w, X(text.c_str()));
                    xmlTextWriterFullEndElement(w);
                }
                xmlTextWriterStartElement(w, X("p:leaf"));
                xmlTextWriterWriteString(w, X("leaf"));
                xmlTextWriterFullEndElement(w);
                xmlTextWriterFullEndElement(w);
                xmlTextWriterWriteString(w, X("\n"));
            }
            break;
        }
        default:
            break;
        }
        xmlTextWriterFullEndElement(w);
        xmlTextWriterFlush(w);
        xmlFreeTextWriter(w);
        if (s.file) fflush(s.f);
    }

  private:
    // Makes the output buffer for one text writer. xmlNewTextWriter takes it over and
    // xmlFreeTextWriter releases it, so the callers never free it themselves. The null encoder
    // leaves the text in UTF-8.
    static xmlOutputBufferPtr open(Sink &s) {
        if (s.file) return xmlOutputBufferCreateFile(s.f, nullptr);
        return xmlOutputBufferCreateIO(
            [](void *c, const char *, int n) {
                static_cast<Sink *>(c)->count += size_t(n);
                // libxml2 expects the number of bytes taken; returning n says that all of them
                // were, and a negative value would count as a write error.
                return n;
            },
            [](void *) { return 0; }, &s, nullptr);
    }
    static void condition(xmlTextWriterPtr w, const std::string &n) {
        xmlTextWriterStartElement(w, X("condition"));
        xmlTextWriterWriteAttribute(w, X("classID"), X("6"));
        xmlTextWriterWriteAttribute(w, X("name"), X(n.c_str()));
        xmlTextWriterWriteString(w, X("\n    "));
        paramVector(w, "dPosXYZ");
        xmlTextWriterWriteString(w, X("\n    "));
        paramVector(w, "dRotXYZ");
        xmlTextWriterWriteString(w, X("\n  "));
        xmlTextWriterFullEndElement(w);
        xmlTextWriterWriteString(w, X("\n  "));
    }
    static void paramVector(xmlTextWriterPtr w, const char *n) {
        xmlTextWriterStartElement(w, X("paramVector"));
        xmlTextWriterWriteAttribute(w, X("name"), X(n));
        xmlTextWriterWriteAttribute(w, X("type"), X("double"));
        xmlTextWriterWriteString(w, X("0 0 0"));
        xmlTextWriterFullEndElement(w);
    }
};

// ---- tinyxml2 --------------------------------------------------------------

// The printer in compact mode (no indentation); an empty text before the end
// of an empty element makes it write a start and an end tag instead of the
// empty-element form.
class CountingPrinter : public tinyxml2::XMLPrinter {
  public:
    // The null FILE would make the base class collect its output in memory; the three overrides
    // below take each piece before that and keep just its size. The `true` selects compact mode.
    explicit CountingPrinter(Sink *s) : XMLPrinter(nullptr, true), s_(s) {}

  protected:
    void Write(const char *, size_t n) override { s_->count += n; }
    void Putc(char) override { s_->count++; }
    void Print(const char *format, ...) override {
        // vsnprintf with a null buffer and size 0 writes nothing and returns the length the text
        // would have. A negative result, an encoding error, adds nothing.
        va_list va;
        va_start(va, format);
        int n = vsnprintf(nullptr, 0, format, va);
        va_end(va);
        if (n > 0) s_->count += size_t(n);
    }

  private:
    // Not owned; the Sink has to outlive the printer.
    Sink *s_;
};

class Tinyxml2 : public Writer {
  public:
    const char *name() const override { return "tinyxml2"; }
    void write(Workload wl, Sink &s) override {
        if (s.file) s.rewindFile();
        // This workload is handled here and not in run(), because run() is given a finished
        // printer and this one needs a new printer for each document.
        if (wl == Workload::SmallDocsNewWriter) {
            for (size_t i = 0; i < kSmallDocs; ++i) {
                // The branches repeat themselves because the printer is a local object of a
                // different type in each; smallDoc() takes either through the base class.
                if (s.file) {
                    tinyxml2::XMLPrinter p(s.f, true);
                    smallDoc(p, i, s);
                } else {
                    CountingPrinter p(&s);
                    smallDoc(p, i, s);
                }
            }
        } else if (s.file) {
            tinyxml2::XMLPrinter p(s.f, true);
            run(wl, p, s);
            // The printer writes into the stdio stream, whose last buffer would otherwise still be
            // waiting when write() returns.
            fflush(s.f);
        } else {
            CountingPrinter p(&s);
            run(wl, p, s);
        }
    }

  private:
    static void condition(tinyxml2::XMLPrinter &p, const std::string &n) {
        // The `true` given to OpenElement and CloseElement keeps the printer from adding line
        // breaks and indentation of its own; all white space in the output comes from the PushText
        // calls.
        p.OpenElement("condition", true);
        p.PushAttribute("classID", "6");
        p.PushAttribute("name", n.c_str());
        p.PushText("\n    ");
        paramVector(p, "dPosXYZ");
        p.PushText("\n    ");
        paramVector(p, "dRotXYZ");
        p.PushText("\n  ");
        p.CloseElement(true);
        p.PushText("\n  ");
    }
    // Document i of the small documents, flushed at its end.
    static void smallDoc(tinyxml2::XMLPrinter &p, size_t i, Sink &s) {
        p.OpenElement("ZEDA", true);
        p.PushText("\n  ");
        condition(p, inputs().conditionNames[i]);
        // Compact mode matters here too: without it the printer would add a line feed after
        // closing a root element, and the documents would no longer follow each other directly.
        p.CloseElement(true);
        if (s.file) fflush(s.f);
    }
    static void paramVector(tinyxml2::XMLPrinter &p, const char *n) {
        p.OpenElement("paramVector", true);
        p.PushAttribute("name", n);
        p.PushAttribute("type", "double");
        p.PushText("0 0 0");
        p.CloseElement(true);
    }
    static void run(Workload wl, tinyxml2::XMLPrinter &p, Sink &s) {
        const Inputs &in = inputs();
        // One printer for all the documents: closing the root takes its depth back to zero, so the
        // next OpenElement starts a new root. The return skips the CloseElement at the end, since
        // smallDoc() has closed its root.
        if (wl == Workload::SmallDocs) {
            for (size_t i = 0; i < kSmallDocs; ++i)
                smallDoc(p, i, s);
            return;
        }
        switch (wl) {
        case Workload::Conditions:
            p.OpenElement("ZEDA", true);
            p.PushText("\n  ");
            for (const std::string &n : in.conditionNames)
                condition(p, n);
            break;
        case Workload::TextAscii:
        case Workload::TextUtf8:
            p.OpenElement("doc", true);
            for (const std::string &c : wl == Workload::TextAscii ? in.asciiChunks : in.utf8Chunks)
                p.PushText(c.c_str());
            break;
        case Workload::Attributes:
            p.OpenElement("doc", true);
            p.PushText("\n");
            for (const Record &r : in.records) {
                p.OpenElement("rec", true);
                for (int k = 0; k < 8; ++k)
                    p.PushAttribute(kAttrNames[k], r.values[k]);
                p.PushText("");
                p.CloseElement(true);
                p.PushText("\n");
            }
            break;
        case Workload::Namespaces: {
            static const char *const ids[kItemsPerGroup] = {"i0", "i1", "i2", "i3"};
            p.OpenElement("p:root", true);
            p.PushAttribute("xmlns:p", kNsP);
            p.PushText("\n");
            size_t t = 0;
            for (const std::string &g : in.groupIds) {
                p.OpenElement("q:group", true);
                p.PushAttribute("xmlns:q", kNsQ);
                p.PushAttribute("p:id", g.c_str());
                p.PushAttribute("q:kind", "k");
                p.PushText("\n ");
                for (int i = 0; i < kItemsPerGroup; ++i) {
                    const std::string &text = in.itemTexts[t++ % in.itemTexts.size()];
                    p.OpenElement("r:item", true);
                    p.PushAttribute("xmlns:r", kNsR);
                    p.PushAttribute("id", ids[i]);
                    p.PushAttribute("q:ref", g.c_str());
                    p.PushAttribute("r:w", text.c_str());
                    p.PushText(text.c_str());
                    p.CloseElement(true);
                }
                p.OpenElement("p:leaf", true);
                p.PushText("leaf");
                p.CloseElement(true);
                p.CloseElement(true);
                p.PushText("\n");
            }
            break;
        }
        default:
            break;
        }
        // Closes the root element that each case above has left open.
        p.CloseElement(true);
    }
};

// ---- hand-written fprintf writer -------------------------------------------

// What a program writes when it gives up on libraries: fprintf for the
// markup, one call per condition, and a small escaping helper (runs found with
// strcspn, written with fwrite) wherever a value or text may need escaping.
// It checks nothing: no UTF-8 validation, no name checks.
void escape(FILE *f, const char *s, const char *special) {
    // Each round writes the run of ordinary characters up to the next special one, then that
    // character's replacement. For "a<b" with '<' special it writes "a", "&lt;" and "b", and
    // returns at the NUL. A character put into `special` needs a case below: without one the
    // switch writes nothing and the ++s drops it.
    for (;;) {
        size_t n = strcspn(s, special);
        if (n) fwrite(s, 1, n, f);
        s += n;
        switch (*s) {
        case 0:
            return;
        case '&':
            fputs("&amp;", f);
            break;
        case '<':
            fputs("&lt;", f);
            break;
        case '>':
            fputs("&gt;", f);
            break;
        case '"':
            fputs("&quot;", f);
            break;
        case '\t':
            fputs("&#x9;", f);
            break;
        case '\n':
            fputs("&#xA;", f);
            break;
        case '\r':
            fputs("&#xD;", f);
            break;
        }
        ++s;
    }
}
// In text a quotation mark, a tab and a line feed may stand as they are. In an attribute value the
// mark would end the value, and a parser would turn the other two into blanks. A carriage return
// is escaped in both, since a parser would read it as a line feed. The sets have to agree with
// what the other writers escape, or the outputs differ.
const char kTextSpecial[] = "&<>\r";
const char kAttrSpecial[] = "&<\"\t\n\r";

class Fprintf : public Writer {
    // The name goes in unescaped, which holds as long as the condition names consist of letters
    // and digits, as the generated ones do.
    static void condition(FILE *f, const std::string &n) {
        fprintf(f,
                "<condition classID=\"6\" name=\"%s\">\n"
                "    <paramVector name=\"dPosXYZ\" type=\"double\">0 0 0</paramVector>\n"
                "    <paramVector name=\"dRotXYZ\" type=\"double\">0 0 0</paramVector>\n"
                "  </condition>\n  ",
                n.c_str());
    }

  public:
    const char *name() const override { return "fprintf"; }
    void write(Workload wl, Sink &s) override {
        FILE *f;
        if (s.file) {
            s.rewindFile();
            f = s.f;
        } else {
            // fprintf needs a FILE even for counting; the Sink makes this stream on first use and
            // returns the same one afterwards.
            f = s.countingStream();
        }
        const Inputs &in = inputs();
        // All the workloads have a case and there is no default, so a workload added to the enum
        // needs a case here or nothing is written for it.
        switch (wl) {
        case Workload::Conditions:
            fputs("<ZEDA>\n  ", f);
            for (const std::string &n : in.conditionNames)
                condition(f, n);
            fputs("</ZEDA>", f);
            break;
        case Workload::SmallDocs:
        case Workload::SmallDocsNewWriter:
            // Nothing to make per document: both the same.
            for (size_t i = 0; i < kSmallDocs; ++i) {
                fputs("<ZEDA>\n  ", f);
                condition(f, in.conditionNames[i]);
                fputs("</ZEDA>", f);
                // Flushed after each document, as the library writers do; without it stdio would
                // gather many small documents into one write.
                fflush(f);
            }
            break;
        case Workload::TextAscii:
        case Workload::TextUtf8:
            fputs("<doc>", f);
            for (const std::string &c : wl == Workload::TextAscii ? in.asciiChunks : in.utf8Chunks)
                escape(f, c.c_str(), kTextSpecial);
            fputs("</doc>", f);
            break;
        case Workload::Attributes:
            fputs("<doc>\n", f);
            for (const Record &r : in.records) {
                fputs("<rec", f);
                for (int k = 0; k < 8; ++k) {
                    fprintf(f, " %s=\"", kAttrNames[k]);
                    escape(f, r.values[k], kAttrSpecial);
                    fputc('"', f);
                }
                fputs("></rec>\n", f);
            }
            fputs("</doc>", f);
            break;
        case Workload::Namespaces: {
            fprintf(f, "<p:root xmlns:p=\"%s\">\n", kNsP);
            size_t t = 0;
            for (const std::string &g : in.groupIds) {
                fprintf(f, "<q:group xmlns:q=\"%s\" p:id=\"", kNsQ);
                escape(f, g.c_str(), kAttrSpecial);
                fputs("\" q:kind=\"k\">\n ", f);
                for (int i = 0; i < kItemsPerGroup; ++i) {
                    const std::string &text = in.itemTexts[t++ % in.itemTexts.size()];
                    // "i%d" with i from 0 to 3 gives the same ids as the tables of the other
                    // writers. The namespace names go in unescaped, being constants without
                    // special characters.
                    fprintf(f, "<r:item xmlns:r=\"%s\" id=\"i%d\" q:ref=\"", kNsR, i);
                    escape(f, g.c_str(), kAttrSpecial);
                    fputs("\" r:w=\"", f);
                    escape(f, text.c_str(), kAttrSpecial);
                    fputs("\">", f);
                    escape(f, text.c_str(), kTextSpecial);
                    fputs("</r:item>", f);
                }
                fputs("<p:leaf>leaf</p:leaf></q:group>\n", f);
            }
            fputs("</p:root>", f);
            break;
        }
        }
        // Needed for counting as well: the counting stream adds to Sink::count when its buffer is
        // written out, so without this the count would lack the bytes still in the buffer.
        fflush(f);
    }
};

// ---- the limit -------------------------------------------------------------

// With piece 0, one fwrite of the whole document; otherwise the same bytes in
// fwrite calls of `piece` bytes, which shows what the stream alone costs a
// writer that hands it small fragments.
class Limit : public Writer {
    // Marks the end of a small document in the expected bytes. Its sizeof includes the terminating
    // NUL, hence the - 1 where the length, 7, is added.
    static constexpr char kSmallDocEnd[] = "</ZEDA>";

  public:
    // `expected` holds one output per workload, indexed by the enum's value, so its order must
    // follow the enum. Just the pointer is kept: the vector has to outlive this writer and hold
    // the bytes by the time write() runs. The name is stored as a string because name() returns a
    // pointer into it; piece 16 gives "fwrite16".
    Limit(const std::vector<std::string> *expected, size_t piece)
        : expected_(expected), piece_(piece),
          name_(piece ? "fwrite" + std::to_string(piece) : std::string("fwrite")) {}
    const char *name() const override { return name_.c_str(); }
    bool hasCountSink() const override { return false; }
    void write(Workload wl, Sink &s) override {
        const std::string &b = (*expected_)[size_t(wl)];
        if (!s.file) {
            s.count += b.size();
            return;
        }
        s.rewindFile();
        // The documents of a many-document workload each end with the root's
        // end tag and are flushed there, as every writer flushes them.
        size_t from = 0;
        // Each round writes one document, the bytes from `from` up to `to`. For a single-document
        // workload that is all of `b`, so there is one round; an empty `b` gives none.
        while (from < b.size()) {
            size_t to = b.size();
            if (manyDocuments(wl)) {
                to = b.find(kSmallDocEnd, from);
                // If no end tag is left, the rest counts as the last document, so the loop still
                // comes to its end.
                to = to == std::string::npos ? b.size() : to + sizeof kSmallDocEnd - 1;
            }
            // The last piece may be shorter: a document of 40 bytes with pieces of 16 goes out as
            // 16, 16 and 8. Pieces start anew with each document and never reach across its end.
            size_t piece = piece_ ? piece_ : to - from;
            for (size_t at = from; at < to; at += piece)
                fwrite(b.data() + at, 1, std::min(piece, to - at), s.f);
            fflush(s.f);
            from = to;
        }
    }

  private:
    const std::vector<std::string> *expected_;
    size_t piece_;
    std::string name_;
};

} // namespace

std::unique_ptr<Writer> makeCxw(bool redeclare) {
    return std::unique_ptr<Writer>(new Cxw(redeclare));
}
std::unique_ptr<Writer> makeCxwElement() {
    return std::unique_ptr<Writer>(new Cxw(false, true));
}
std::unique_ptr<Writer> makeLibxml2() {
    return std::unique_ptr<Writer>(new Libxml2());
}
std::unique_ptr<Writer> makeTinyxml2() {
    return std::unique_ptr<Writer>(new Tinyxml2());
}
std::unique_ptr<Writer> makeFprintf() {
    return std::unique_ptr<Writer>(new Fprintf());
}
// The caller keeps ownership of `expected`.
std::unique_ptr<Writer> makeLimit(const std::vector<std::string> *expected, size_t piece) {
    return std::unique_ptr<Writer>(new Limit(expected, piece));
}

// Makes and releases a writer without writing a document. The names are those that name() returns
// for the plain writers; any other name does nothing.
void createDispose(const std::string &writer) {
    if (writer == "cxw") {
        cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
        cxwDispose(w);
    } else if (writer == "libxml2") {
        // The callbacks accept all bytes and drop them, so the null context is never used.
        xmlOutputBufferPtr out =
            xmlOutputBufferCreateIO([](void *, const char *, int n) { return n; },
                                    [](void *) { return 0; }, nullptr, nullptr);
        // The text writer takes over `out`, so freeing the writer releases both.
        xmlFreeTextWriter(xmlNewTextWriter(out));
    } else if (writer == "tinyxml2") {
        tinyxml2::XMLPrinter *p = new tinyxml2::XMLPrinter(nullptr, true);
        delete p;
    }
}

} // namespace bench
