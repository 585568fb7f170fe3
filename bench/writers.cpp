/*
 * Produces the benchmark documents through cxw, libxml2, tinyxml2, plain stdio calls and a bare
 * fwrite of finished bytes, all behind the Writer interface. A call to write() picks the file or
 * the counting route from the Sink, emits one complete document for the workload and, on a file,
 * leaves the bytes readable through the path. The call sequences run in parallel from class to
 * class: a change to the markup, attribute order or white space of one must be made in the others,
 * or their bytes no longer agree. The cxw writer lives across documents with its names declared in
 * advance, while the libxml2 and tinyxml2 writers are built anew for each document. Callers get
 * the classes through the factory functions at the end, next to a function that times creation and
 * disposal alone.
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

// Changes the pointer type only; nothing is copied or converted, so the bytes must already be
// UTF-8.
inline constUtf8 U(const char *s) { return reinterpret_cast<constUtf8>(s); }
inline const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// ---- cxw -------------------------------------------------------------------

class Cxw : public Writer {
public:
    // Declares the names of all workloads once, so that write() works with ready handles and the
    // timed loop contains no declarations unless redeclare is set.
    explicit Cxw(bool redeclare) : redeclare_(redeclare) {
        w_ = cxwNew(nullptr, nullptr, nullptr);
        cxwStatus st;
        zeda_ = cxwDeclareElement(w_, nullptr, U("ZEDA"), &st);
        doc_ = cxwDeclareElement(w_, nullptr, U("doc"), &st);
        rec_ = cxwDeclareElement(w_, nullptr, U("rec"), &st);
        name_ = cxwDeclareAttribute(w_, nullptr, U("name"), &st);
        // Shared with the redeclaring mode, which calls it again for each condition.
        declareCondition();
        for (int k = 0; k < 8; ++k) attrs_[k] = cxwDeclareAttribute(w_, nullptr, U(kAttrNames[k]), &st);
        // Namespaces come first because the element and attribute declarations below take their
        // handles.
        cxwNamespace p = cxwDeclareNamespace(w_, U(kNsP), U("p"), &st);
        cxwNamespace q = cxwDeclareNamespace(w_, U(kNsQ), U("q"), &st);
        cxwNamespace r = cxwDeclareNamespace(w_, U(kNsR), U("r"), &st);
        root_ = cxwDeclareElement(w_, p, U("root"), &st);
        group_ = cxwDeclareElement(w_, q, U("group"), &st);
        item_ = cxwDeclareElement(w_, r, U("item"), &st);
        leaf_ = cxwDeclareElement(w_, p, U("leaf"), &st);
        pid_ = cxwDeclareAttribute(w_, p, U("id"), &st);
        qkind_ = cxwDeclareAttribute(w_, q, U("kind"), &st);
        id_ = cxwDeclareAttribute(w_, nullptr, U("id"), &st);
        qref_ = cxwDeclareAttribute(w_, q, U("ref"), &st);
        rw_ = cxwDeclareAttribute(w_, r, U("w"), &st);
        // The user pointer is the Sink that write() sets before starting the document. This
        // callback receives a terminated string and has to measure it; sendBounded gets both ends
        // and just subtracts.
        sender_.send = [](void *u, constUtf8 t) {
            static_cast<Sink *>(u)->count += strlen(reinterpret_cast<const char *>(t));
            return CXW_SUCCESS;
        };
        sender_.sendBounded = [](void *u, constUtf8 s, constUtf8 e) {
            static_cast<Sink *>(u)->count += size_t(e - s);
            return CXW_SUCCESS;
        };
        sender_.flush = [](void *) { return CXW_SUCCESS; };
    }
    ~Cxw() override { cxwDispose(w_); }
    // The name is part of the benchmark name and of the sink's file name, and main compares it
    // with cxw-redeclare to skip workloads.
    const char *name() const override { return redeclare_ ? "cxw-redeclare" : "cxw"; }

    void write(Workload wl, Sink &s) override {
        if (s.file) {
            // Empties the file, so that it holds this document alone even when the sink is reused.
            s.rewindFile();
            cxwStartDocFile(w_, s.f);
        } else {
            // Set for each document, before it starts, because the callbacks count into whichever
            // Sink this call was given.
            cxwSetUserData(w_, &s);
            cxwStartDocSender(w_, &sender_);
        }
        const Inputs &in = inputs();
        switch (wl) {
        case Workload::Conditions:
            cxwStartElement(zeda_);
            cxwAddText(w_, U("\n  "));
            for (const std::string &n : in.conditionNames) condition(n.c_str());
            break;
        case Workload::TextAscii:
        case Workload::TextUtf8:
            cxwStartElement(doc_);
            // The length is passed as an int, which is enough for pieces of at most 64 KiB. The
            // pieces end on character boundaries, so no call receives half a character.
            for (const std::string &c : wl == Workload::TextAscii ? in.asciiChunks : in.utf8Chunks)
                cxwAddCountedText(w_, U(c.data()), int(c.size()));
            break;
        case Workload::Attributes:
            cxwStartElement(doc_);
            cxwAddText(w_, U("\n"));
            for (const Record &r : in.records) {
                cxwStartElement(rec_);
                // The attributes go out in the order of kAttrNames, which is alphabetical; the
                // peers use the same order.
                for (int k = 0; k < 8; ++k) cxwAddAttribute(attrs_[k], U(r.values[k]));
                cxwEndElement(w_);
                cxwAddText(w_, U("\n"));
            }
            break;
        case Workload::Namespaces: namespaces(in); break;
        }
        // Closes the outermost element, which every case above leaves open, namespaces() included.
        cxwEndElement(w_);
        cxwEndDocument(w_);
    }

private:
    // In redeclaring mode this runs once per condition: 200,000 names mean a million extra
    // declaration calls per document. The names don't change, so the handles obtained still stand
    // for the same markup.
    void declareCondition() {
        cxwStatus st;
        paramVector_ = cxwDeclareElement(w_, nullptr, U("paramVector"), &st);
        condition_ = cxwDeclareElement(w_, nullptr, U("condition"), &st);
        name_ = cxwDeclareAttribute(w_, nullptr, U("name"), &st);
        classID_ = cxwDeclareAttribute(w_, nullptr, U("classID"), &st);
        type_ = cxwDeclareAttribute(w_, nullptr, U("type"), &st);
    }
    void paramVector(const char *n) {
        cxwStartElement(paramVector_);
        cxwAddAttribute(name_, U(n));
        cxwAddAttribute(type_, U("double"));
        cxwAddText(w_, U("0 0 0"));
        cxwEndElement(w_);
    }
    // Writes one condition with its line breaks and indentation as ordinary text. The trailing
    // text indents the next condition or, after the last one, precedes the end tag of the root.
    void condition(const char *n) {
        if (redeclare_) declareCondition();
        cxwStartElement(condition_);
        cxwAddAttribute(classID_, U("6"));
        cxwAddAttribute(name_, U(n));
        cxwAddText(w_, U("\n    "));
        paramVector("dPosXYZ");
        cxwAddText(w_, U("\n    "));
        paramVector("dRotXYZ");
        cxwAddText(w_, U("\n  "));
        cxwEndElement(w_);
        cxwAddText(w_, U("\n  "));
    }
    // Leaves root open for write() to close. No namespace declarations are added here: cxw writes
    // them itself from the handles, while the peers spell out the same xmlns attributes by hand.
    void namespaces(const Inputs &in) {
        // Needs one entry per item; with a larger kItemsPerGroup the extra slots would be null
        // pointers.
        static const char *const ids[kItemsPerGroup] = {"i0", "i1", "i2", "i3"};
        cxwStartElement(root_);
        cxwAddText(w_, U("\n"));
        // Runs on across groups instead of restarting: with 64 texts and 4 items per group, the
        // 17th group begins again at text 0. The peers must count the same way.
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
                // The same text serves as attribute value and as content, so both escaping paths
                // are exercised.
                cxwAddAttribute(rw_, U(text.c_str()));
                cxwAddText(w_, U(text.c_str()));
                cxwEndElement(w_);
            }
            cxwStartElement(leaf_);
            cxwAddText(w_, U("leaf"));
            cxwEndElement(w_);
            // The call before this one closed leaf; this one closes the group.
            cxwEndElement(w_);
            cxwAddText(w_, U("\n"));
        }
    }

    bool redeclare_;
    cxwWriter w_;
    // Handed to cxw by address, and therefore a member that lives as long as the writer.
    cxwSender sender_;
    cxwElement zeda_, doc_, rec_, condition_, paramVector_, root_, group_, item_, leaf_;
    cxwAttribute name_, classID_, type_, attrs_[8], pid_, qkind_, id_, qref_, rw_;
};

// ---- libxml2 ---------------------------------------------------------------

// Configured as close to cxw's form as it goes: no XML declaration (no
// StartDocument), no indentation, full end tags for empty elements, prefixed
// names and namespace declarations written as plain names and attributes in
// cxw's order.
class Libxml2 : public Writer {
public:
    const char *name() const override { return "libxml2"; }
    // Builds a new text writer for each document, so its setup and release are part of the
    // measured time.
    void write(Workload wl, Sink &s) override {
        xmlOutputBufferPtr out;
        if (s.file) {
            s.rewindFile();
            // The null encoder means no conversion: the output stays UTF-8. The FILE remains the
            // Sink's and is still open after the text writer is freed.
            out = xmlOutputBufferCreateFile(s.f, nullptr);
        } else {
            // Returning n reports the whole block as written; a smaller value would count as a
            // short write.
            out = xmlOutputBufferCreateIO(
                [](void *c, const char *, int n) {
                    static_cast<Sink *>(c)->count += size_t(n);
                    return n;
                },
                [](void *) { return 0; }, &s, nullptr);
        }
        // The text writer takes over the output buffer, which is released together with it below.
        xmlTextWriterPtr w = xmlNewTextWriter(out);
        const Inputs &in = inputs();
        switch (wl) {
        case Workload::Conditions:
            xmlTextWriterStartElement(w, X("ZEDA"));
            xmlTextWriterWriteString(w, X("\n  "));
            for (const std::string &n : in.conditionNames) {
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
            break;
        case Workload::TextAscii:
        case Workload::TextUtf8:
            xmlTextWriterStartElement(w, X("doc"));
            // Expects a terminated string; the generated text contains no zero bytes, so none of a
            // piece is lost.
            for (const std::string &c : wl == Workload::TextAscii ? in.asciiChunks : in.utf8Chunks)
                xmlTextWriterWriteString(w, X(c.c_str()));
            break;
        case Workload::Attributes:
            xmlTextWriterStartElement(w, X("doc"));
            xmlTextWriterWriteString(w, X("\n"));
            for (const Record &r : in.records) {
                xmlTextWriterStartElement(w, X("rec"));
                for (int k = 0; k < 8; ++k) xmlTextWriterWriteAttribute(w, X(kAttrNames[k]), X(r.values[k]));
                // The plain end call would write this element without content as an empty-element
                // tag, and the bytes would differ from cxw's.
                xmlTextWriterFullEndElement(w);
                xmlTextWriterWriteString(w, X("\n"));
            }
            break;
        case Workload::Namespaces: {
            static const char *const ids[kItemsPerGroup] = {"i0", "i1", "i2", "i3"};
            xmlTextWriterStartElement(w, X("p:root"));
            // For libxml2 this is an ordinary attribute. It comes first because cxw puts
            // declarations ahead of other attributes.
            xmlTextWriterWriteAttribute(w, X("xmlns:p"), X(kNsP));
            xmlTextWriterWriteString(w, X("\n"));
            size_t t = 0;
            for (const std::string &g : in.groupIds) {
                xmlTextWriterStartElement(w, X("q:group"));
                xmlTextWriterWriteAttribute(w, X("xmlns:q"), X(kNsQ));
                xmlTextWriterWriteAttribute(w, X("p:id"), X(g.c_str()));
                xmlTextWriterWriteAttribute(w, X("q:kind"), X("k"));
                xmlTextWriterWriteString(w, X("\n "));
                for (int i = 0; i < kItemsPerGroup; ++i) {
                    const std::string &text = in.itemTexts[t++ % in.itemTexts.size()];
                    xmlTextWriterStartElement(w, X("r:item"));
                    xmlTextWriterWriteAttribute(w, X("xmlns:r"), X(kNsR));
                    // The order is fixed: the attribute without a prefix first, then q, then r.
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
        }
        // Closes the root left open by the switch. The order from here matters: the writer's
        // pending output is flushed, the writer is freed with its buffer, and last the stdio
        // buffer is emptied, so that the file can be read by path while the stream is open.
        xmlTextWriterFullEndElement(w);
        xmlTextWriterFlush(w);
        xmlFreeTextWriter(w);
        if (s.file) fflush(s.f);
    }

private:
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
    // Without a FILE the base class would collect the document in memory; the three overrides
    // below take the output before that and keep just its size.
    explicit CountingPrinter(Sink *s) : XMLPrinter(nullptr, true), s_(s) {}

protected:
    void Write(const char *, size_t n) override { s_->count += n; }
    void Putc(char) override { s_->count++; }
    // With a null buffer of size 0, vsnprintf writes nothing and returns the length the text would
    // have: the format %d with 42 adds 2. A negative result signals an error and is not counted.
    void Print(const char *format, ...) override {
        va_list va;
        va_start(va, format);
        int n = vsnprintf(nullptr, 0, format, va);
        va_end(va);
        if (n > 0) s_->count += size_t(n);
    }

private:
    // Not owned; the Sink must outlive the printer.
    Sink *s_;
};

// Drives either a printer on the file or a CountingPrinter through the same run(), so both sinks
// see identical calls.
class Tinyxml2 : public Writer {
public:
    const char *name() const override { return "tinyxml2"; }
    void write(Workload wl, Sink &s) override {
        if (s.file) {
            s.rewindFile();
            // A new printer for each document, since a printer keeps the state of its open
            // elements.
            tinyxml2::XMLPrinter p(s.f, true);
            run(wl, p);
            // The printer writes into the stdio stream, whose buffer may still hold the end of the
            // document.
            fflush(s.f);
        } else {
            CountingPrinter p(&s);
            run(wl, p);
        }
    }

private:
    // The true arguments ask for compact mode call by call, so that no line breaks or indentation
    // are added to those pushed as text.
    static void paramVector(tinyxml2::XMLPrinter &p, const char *n) {
        p.OpenElement("paramVector", true);
        p.PushAttribute("name", n);
        p.PushAttribute("type", "double");
        p.PushText("0 0 0");
        p.CloseElement(true);
    }
    // Takes the base class by reference; for the counting sink, the virtual Write, Putc and Print
    // lead to the counters.
    static void run(Workload wl, tinyxml2::XMLPrinter &p) {
        const Inputs &in = inputs();
        switch (wl) {
        case Workload::Conditions:
            p.OpenElement("ZEDA", true);
            p.PushText("\n  ");
            for (const std::string &n : in.conditionNames) {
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
                for (int k = 0; k < 8; ++k) p.PushAttribute(kAttrNames[k], r.values[k]);
                p.PushText("");
                p.CloseElement(true);
                p.PushText("\n");
            }
            break;
        case Workload::Namespaces: {
            static const char *const ids[kItemsPerGroup] = {"i0", "i1", "i2", "i3"};
            p.OpenElement("p:root", true);
            // The declaration is pushed as a plain attribute and must come before the others to
            // match cxw's order.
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
        }
        // Closes the root element that each case leaves open.
        p.CloseElement(true);
    }
};

// ---- hand-written fprintf writer -------------------------------------------

// What a program writes when it gives up on libraries: fprintf for the
// markup, one call per condition, and a small escaping helper (runs found with
// strcspn, written with fwrite) wherever a value or text may need escaping.
// It checks nothing: no UTF-8 validation, no name checks.
void escape(FILE *f, const char *s, const char *special) {
    // Alternates between a run without special characters and one replacement. For a<b&c with
    // kTextSpecial it writes a, &lt;, b, &amp; and c, then returns.
    for (;;) {
        // strcspn also stops at the terminating zero, so the end of the string reaches case 0
        // below and ends the loop.
        size_t n = strcspn(s, special);
        if (n) fwrite(s, 1, n, f);
        s += n;
        // Each character in a special set needs a case here: one without a case would be skipped
        // by the increment and vanish from the output.
        switch (*s) {
        case 0: return;
        case '&': fputs("&amp;", f); break;
        case '<': fputs("&lt;", f); break;
        case '>': fputs("&gt;", f); break;
        case '"': fputs("&quot;", f); break;
        case '\t': fputs("&#x9;", f); break;
        case '\n': fputs("&#xA;", f); break;
        case '\r': fputs("&#xD;", f); break;
        }
        ++s;
    }
}
// In character data a carriage return must become a reference, because XML parsers turn a literal
// one into a line feed. Quotation marks, tabs and line feeds may stand as they are.
const char kTextSpecial[] = "&<>\r";
// Parsers normalise literal tabs and line breaks in attribute values to blanks, so these are
// written as references; the quotation mark would end the value. A > stays literal here.
const char kAttrSpecial[] = "&<\"\t\n\r";

class Fprintf : public Writer {
public:
    const char *name() const override { return "fprintf"; }
    void write(Workload wl, Sink &s) override {
        FILE *f;
        if (s.file) {
            s.rewindFile();
            f = s.f;
        } else {
            // An ordinary buffered FILE whose write function adds to s.count. The count is
            // therefore complete only after the fflush at the end.
            f = s.countingStream();
        }
        const Inputs &in = inputs();
        switch (wl) {
        case Workload::Conditions:
            fputs("<ZEDA>\n  ", f);
            // The names go in unescaped, which holds as long as they consist of letters and
            // digits, as in PXStation1Layer1Module1Sensor1.
            for (const std::string &n : in.conditionNames)
                fprintf(f,
                        "<condition classID=\"6\" name=\"%s\">\n"
                        "    <paramVector name=\"dPosXYZ\" type=\"double\">0 0 0</paramVector>\n"
                        "    <paramVector name=\"dRotXYZ\" type=\"double\">0 0 0</paramVector>\n"
                        "  </condition>\n  ",
                        n.c_str());
            fputs("</ZEDA>", f);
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
                    // The attribute names are fixed and need no escaping; the values do, since
                    // some of them contain &, < or a quotation mark.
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
                    // Formats the ids i0 to i3 that the other writers take from a table.
                    fprintf(f, "<r:item xmlns:r=\"%s\" id=\"i%d\" q:ref=\"", kNsR, i);
                    escape(f, g.c_str(), kAttrSpecial);
                    fputs("\" r:w=\"", f);
                    // The text is escaped twice with different sets, first as an attribute value
                    // and then as content.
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
        // Serves both routes: it makes the file readable by path, or pushes the last buffered
        // bytes into the counter.
        fflush(f);
    }
};

// ---- the limit -------------------------------------------------------------

// With piece 0, one fwrite of the whole document; otherwise the same bytes in
// fwrite calls of `piece` bytes, which shows what the stream alone costs a
// writer that hands it small fragments.
class Limit : public Writer {
public:
    // A piece size becomes part of the name: 100 gives fwrite100 and 0 gives fwrite, the name the
    // goals look up.
    Limit(const std::vector<std::string> *expected, size_t piece)
        : expected_(expected), piece_(piece),
          name_(piece ? "fwrite" + std::to_string(piece) : std::string("fwrite")) {}
    const char *name() const override { return name_.c_str(); }
    // Counting would just add a known size, with no writing to measure, so the byte check and the
    // registration leave that sink out.
    bool hasCountSink() const override { return false; }
    void write(Workload wl, Sink &s) override {
        // The documents are looked up at the time of writing, so the list must be filled before
        // the first call.
        const std::string &b = (*expected_)[size_t(wl)];
        if (s.file) {
            s.rewindFile();
            if (!piece_) {
                fwrite(b.data(), 1, b.size(), s.f);
            } else {
                // The last piece is cut to what remains: 250 bytes in pieces of 100 go out as 100,
                // 100 and 50.
                for (size_t at = 0; at < b.size(); at += piece_)
                    fwrite(b.data() + at, 1, std::min(piece_, b.size() - at), s.f);
            }
            fflush(s.f);
        } else {
            s.count += b.size();
        }
    }

private:
    // Not owned; the list must outlive this writer.
    const std::vector<std::string> *expected_;
    size_t piece_;
    // Kept as a member because name() returns a pointer into it.
    std::string name_;
};

} // namespace

// The classes are local to this source, so these functions are how callers obtain them. The caller
// owns the result and deletes it through Writer, whose destructor is virtual.
std::unique_ptr<Writer> makeCxw(bool redeclare) { return std::unique_ptr<Writer>(new Cxw(redeclare)); }
std::unique_ptr<Writer> makeLibxml2() { return std::unique_ptr<Writer>(new Libxml2()); }
std::unique_ptr<Writer> makeTinyxml2() { return std::unique_ptr<Writer>(new Tinyxml2()); }
std::unique_ptr<Writer> makeFprintf() { return std::unique_ptr<Writer>(new Fprintf()); }
std::unique_ptr<Writer> makeLimit(const std::vector<std::string> *expected, size_t piece) {
    return std::unique_ptr<Writer>(new Limit(expected, piece));
}

// Creates and releases one writer without producing a document. The strings must match the ones
// main registers: an unknown name does nothing and would be timed as an empty call.
void createDispose(const std::string &writer) {
    if (writer == "cxw") {
        cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
        cxwDispose(w);
    } else if (writer == "libxml2") {
        // The callbacks ignore their context, so a null one will do here.
        xmlOutputBufferPtr out = xmlOutputBufferCreateIO(
            [](void *, const char *, int n) { return n; }, [](void *) { return 0; }, nullptr, nullptr);
        // Frees the output buffer as well, since the text writer owns it.
        xmlFreeTextWriter(xmlNewTextWriter(out));
    } else if (writer == "tinyxml2") {
        tinyxml2::XMLPrinter *p = new tinyxml2::XMLPrinter(nullptr, true);
        delete p;
    }
}

} // namespace bench
