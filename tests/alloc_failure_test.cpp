// Allocation failure at every point.  Each workload is a list of writer calls
// that together reach every allocation site (records and names, generated
// and chosen prefixes, the default namespace, grown lists, grown value
// buffers, a deep stack, literal calls, two documents).  For every k up to
// the number of allocations of a clean run, the k-th allocation is refused:
//  - once, with the failed call left out: every later call answers as in a
//    clean run without that call, and the documents are its bytes ("a call
//    that failed for lack of memory has recorded nothing", generated prefixes
//    and the declarations of a literal call included);
//  - once, with the failed call made again: every call answers as in the
//    clean run and the documents are its bytes;
//  - for good from k on: what is written so far is the beginning of a
//    namespace-well-formed document; once memory returns the document can be
//    finished, and the workload run again on the same writer gives documents
//    that mean what those of the clean run mean.
// Every run: some call reports CXW_ALLOC_FAILED, and cxwDispose leaves no
// block allocated (the hooks count them; LeakSanitizer in the asan build).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cxw/cxw.h"
#include "support/alloc.h"
#include "support/allocSink.h"
#include "support/oracle.h"
#include "support/reliability_xml.h"
#include "support/sink.h"

namespace {

using cxwtest::CaptureSink;

constUtf8 u(const char *s) {
    return reinterpret_cast<constUtf8>(s);
}
constUtf8 u(const std::string &s) {
    return u(s.c_str());
}

// The sink and the allocator share the writer's userData.
using Harness = cxwtest::AllocSink;

// What a step needs: the writer, its handles by name, the documents written.
struct Ctx {
    cxwWriter w = nullptr;
    Harness *h = nullptr;
    std::map<std::string, cxwNamespace> ns;
    std::map<std::string, cxwElement> el;
    std::map<std::string, cxwAttribute> at;
    std::vector<size_t> docStarts; // offsets in h->out
    size_t ended = 0;              // documents ended
    bool memory = false;           // the document in progress is written to memory
};

// Ends the document; a memory document's bytes are taken and appended to
// h->out, where those of the other documents are.
cxwStatus endDocument(Ctx &c) {
    cxwStatus st = cxwEndDocument(c.w);
    if (st != CXW_SUCCESS) return st;
    ++c.ended;
    if (!c.memory) return st;
    c.memory = false;
    utf8 bytes;
    size_t n;
    st = cxwTakeDocument(c.w, &bytes, &n);
    if (st == CXW_SUCCESS) c.h->out.append(reinterpret_cast<char *>(bytes), n);
    cxwReleaseDocument(c.w, bytes);
    return st;
}

// A step whose handle was never obtained is not made.
const cxwStatus kNotMade = cxwStatus(100);

struct Step {
    std::string what;
    std::function<cxwStatus(Ctx &)> call;
};
using Workload = std::vector<Step>;

// ---- Step builders -----------------------------------------------------------

Step declNs(const std::string &key, const std::string &uri, const char *pref) {
    std::string p = pref ? pref : "";
    bool hasPref = pref != nullptr;
    return {"declare namespace " + uri, [=](Ctx &c) {
                cxwStatus st;
                cxwNamespace n = cxwDeclareNamespace(c.w, u(uri), hasPref ? u(p) : nullptr, &st);
                if (n) c.ns[key] = n;
                return st;
            }};
}
Step declEl(const std::string &key, const std::string &nsKey, const std::string &type) {
    return {"declare element " + type, [=](Ctx &c) {
                cxwNamespace n = nullptr;
                if (!nsKey.empty()) {
                    if (!c.ns.count(nsKey)) return kNotMade;
                    n = c.ns[nsKey];
                }
                cxwStatus st;
                cxwElement e = cxwDeclareElement(c.w, n, u(type), &st);
                if (e) c.el[key] = e;
                return st;
            }};
}
Step declAt(const std::string &key, const std::string &nsKey, const std::string &name) {
    return {"declare attribute " + name, [=](Ctx &c) {
                cxwNamespace n = nullptr;
                if (!nsKey.empty()) {
                    if (!c.ns.count(nsKey)) return kNotMade;
                    n = c.ns[nsKey];
                }
                cxwStatus st;
                cxwAttribute a = cxwDeclareAttribute(c.w, n, u(name), &st);
                if (a) c.at[key] = a;
                return st;
            }};
}
Step startDoc() {
    return {"start document", [](Ctx &c) {
                c.docStarts.push_back(c.h->out.size());
                cxwStatus st = cxwStartDocSender(c.w, c.h->sender());
                if (st != CXW_SUCCESS) c.docStarts.pop_back();
                return st;
            }};
}
Step endDoc() {
    return {"end document", [](Ctx &c) { return endDocument(c); }};
}
Step startDocMemory() {
    return {"start document in memory", [](Ctx &c) {
                cxwStatus st = cxwStartDocMemory(c.w);
                if (st == CXW_SUCCESS) {
                    c.docStarts.push_back(c.h->out.size());
                    c.memory = true;
                }
                return st;
            }};
}
Step xmlDeclaration() {
    return {"XML declaration", [](Ctx &c) { return cxwXmlDeclaration(c.w, 1); }};
}
Step doctype() {
    return {"document type",
            [](Ctx &c) { return cxwDocumentType(c.w, u("r"), u("-//p"), u("r.dtd")); }};
}
Step indent(const char *unit) {
    return {"indentation", [=](Ctx &c) { return cxwSetIndent(c.w, u(unit)); }};
}
Step elementOnly(const std::string &key) {
    return {"element-only " + key,
            [=](Ctx &c) { return c.el.count(key) ? cxwSetElementOnly(c.el[key], 1) : kNotMade; }};
}
Step flush() {
    return {"flush", [](Ctx &c) { return cxwFlush(c.w); }};
}
Step start(const std::string &key) {
    return {"start " + key,
            [=](Ctx &c) { return c.el.count(key) ? cxwStartElement(c.el[key]) : kNotMade; }};
}
enum class Value { Plain, Bounded, Counted };
Step attr(const std::string &key, const std::string &value, Value how = Value::Plain) {
    return {"attribute " + key, [=](Ctx &c) {
                if (!c.at.count(key)) return kNotMade;
                cxwAttribute a = c.at[key];
                const unsigned char *v = u(value);
                int n = int(value.size());
                return how == Value::Plain     ? cxwAddAttribute(a, v)
                       : how == Value::Bounded ? cxwAddBoundedAttribute(a, v, v + n)
                                               : cxwAddCountedAttribute(a, v, n);
            }};
}
Step addNs(const std::string &key, const char *prefix) {
    std::string p = prefix ? prefix : "";
    bool has = prefix != nullptr;
    return {"add namespace " + key + " as " + (has ? "\"" + p + "\"" : "its default"), [=](Ctx &c) {
                return c.ns.count(key) ? cxwAddNamespace(c.ns[key], has ? u(p) : nullptr)
                                       : kNotMade;
            }};
}
Step prefixedAttr(const std::string &key, const char *prefix, const std::string &value) {
    std::string p = prefix;
    return {"attribute " + key + " with prefix " + p, [=](Ctx &c) {
                return c.at.count(key) ? cxwAddPrefixedAttribute(c.at[key], u(p), u(value))
                                       : kNotMade;
            }};
}
Step unsetDefault() {
    return {"unset default namespace", [](Ctx &c) { return cxwUnsetDefaultNamespace(c.w); }};
}
Step end() {
    return {"end element", [](Ctx &c) { return cxwEndElement(c.w); }};
}
Step text(const std::string &t) {
    return {"text", [=](Ctx &c) { return cxwAddText(c.w, u(t)); }};
}
Step comment(const std::string &t) {
    return {"comment", [=](Ctx &c) { return cxwComment(c.w, u(t)); }};
}
Step pi(const std::string &target, const std::string &t) {
    return {"pi", [=](Ctx &c) { return cxwPI(c.w, u(target), u(t)); }};
}
Step litStart(const char *uri, const std::string &type) {
    std::string s = uri ? uri : "";
    bool has = uri != nullptr;
    return {"literal start " + type,
            [=](Ctx &c) { return cxwStartElementLiteral(c.w, has ? u(s) : nullptr, u(type)); }};
}
Step litAttr(const char *uri, const std::string &name, const std::string &value) {
    std::string s = uri ? uri : "";
    bool has = uri != nullptr;
    return {"literal attribute " + name, [=](Ctx &c) {
                return cxwAddAttributeLiteral(c.w, has ? u(s) : nullptr, u(name), u(value));
            }};
}

void append(Workload &w, const Workload &more) {
    w.insert(w.end(), more.begin(), more.end());
}

// ---- Workloads --------------------------------------------------------------

// Generated and chosen prefixes, the default namespace and its undoing, a
// prefix bound anew further in, attributes in namespaces and in xml's.
Workload namespaceDoc(bool second) {
    Workload w = {startDoc(), comment("before"), start("root"), addNs("q", "q2"),
                  attr("plain", "v&<\"\t"), attr("pa", "1"), start("child"), unsetDefault(),
                  attr("ga", "g"), attr("lang", "en"), start("deep"), addNs("g", "p"),
                  addNs("d", ""),
                  // A prefix no namespace has used, for a namespace name
                  // longer than a new declaration's first buffer.
                  addNs("long", "fresh"), text("t&<>\r"), pi("target", "data"), end(),
                  start("root"), attr("qa", "x"), end(), end(), start("gen"), comment("inside"),
                  end(), end(), pi("after", "")};
    if (second) w.insert(w.end() - 3, {start("lateEl"), attr("ga", "late"), end()});
    return w;
}

Workload namespaces() {
    Workload w = {
        declNs("d", "urn:default", ""),
        declNs("p", "urn:p", "p"),
        declNs("g", "urn:gen", nullptr),
        // The next generated prefix, chosen: a failure that used up its
        // number shows as a refusal here.
        declNs("c", "urn:chosen", "g2"),
        declNs("q", "urn:q", "q"),
        declNs("x", "http://www.w3.org/XML/1998/namespace", nullptr),
        declNs("long", "urn:long:" + std::string(150, 'n'), "lp"),
        declEl("root", "d", "root"),
        declEl("child", "", "child"),
        declEl("deep", "p", "deep"),
        declEl("gen", "g", "gen"),
        declAt("plain", "", "plain"),
        declAt("pa", "p", "pa"),
        declAt("ga", "g", "ga"),
        declAt("qa", "q", "qa"),
        declAt("lang", "x", "lang"),
    };
    append(w, namespaceDoc(false));
    // A second document on the same writer, with a declaration between.
    w.push_back(endDoc());
    w.push_back(declNs("late", "urn:late", nullptr));
    w.push_back(declEl("lateEl", "late", "late"));
    append(w, namespaceDoc(true));
    w.push_back(endDoc());
    return w;
}

// One namespace bound to several prefixes and as the default namespace on one
// tag, bindings in effect asked for again further in, attributes given their
// prefix or written through a prefixed binding of the default namespace, the
// default namespace undone and bound again among them, prefixes the tag keeps
// for a name so that another namespace gets a generated one.
Workload severalBindings() {
    Workload w = {
        declNs("s", "urn:svg", nullptr),
        declNs("d", "urn:default", ""),
        declNs("p", "urn:p", "p"),
        declNs("x", "http://www.w3.org/XML/1998/namespace", nullptr),
        declEl("svg", "s", "svg"),
        declEl("g", "s", "g"),
        declEl("plain", "", "plain"),
        declEl("de", "d", "de"),
        declEl("pe", "p", "pe"),
        declAt("sid", "s", "id"),
        declAt("did", "d", "did"),
        declAt("dx", "d", "dx"),
        declAt("pa", "p", "pa"),
        declAt("pb", "p", "pb"),
        declAt("lang", "x", "lang"),
        declAt("id", "", "id"),
        startDoc(),
        start("svg"),
        addNs("s", nullptr),
        addNs("s", "svg"),
        addNs("s", ""),
        addNs("p", "k"),
        prefixedAttr("sid", "svg", "1"),
        attr("id", "root"),
        start("g"),
        addNs("s", "svg"), // in effect: asked for again, nothing written
        attr("sid", "2"),
        prefixedAttr("pa", "k", "3"),
        start("plain"), // undoes the default namespace
        attr("sid", "4"),
        start("de"),
        addNs("d", ""),
        addNs("d", "dd"),
        addNs("d", "de2"),
        addNs("d", ""),
        prefixedAttr("did", "dd", "5"),
        attr("dx", "6"),
        start("pe"),
        addNs("s", "k"), // k is p's in effect; here another namespace's
        addNs("p", ""),
        prefixedAttr("pa", "fresh", "7"),
        attr("pb", "8"),
        prefixedAttr("lang", "xml", "en"),
        text("t"),
        // Undone where the element, in the namespace of the empty default
        // prefix, is written with a prefix: settled as its tag is written.
        start("de"),
        unsetDefault(),
        addNs("d", "dd"),
        end(),
        end(),
        end(),
        end(),
        end(),
        start("g"),
        unsetDefault(),
        attr("sid", "9"),
        end(),
        end(),
        endDoc(),
    };
    return w;
}

// Many attributes and prefixes (lists grow past 10 and 20 entries) with
// values long enough to grow the value buffers, escaped ones included.
Workload manyAttributes() {
    Workload w;
    for (int i = 0; i < 24; ++i) {
        std::string n = std::to_string(i);
        w.push_back(declNs("n" + n, "urn:many:" + n, i % 2 ? nullptr : ("m" + n).c_str()));
        w.push_back(declAt("a" + n, i % 3 ? "n" + n : "", "a" + n));
    }
    w.push_back(declEl("e", "n0", "e"));
    w.push_back(startDoc());
    for (int round = 0; round < 2; ++round) {
        w.push_back(start("e"));
        for (int i = 23; i >= 0; --i)
            w.push_back(attr("a" + std::to_string(i),
                             std::string(size_t(60 * (i % 5) + 1), 'v') + (i % 2 ? "&\n<\"" : ""),
                             Value(i % 3)));
        w.push_back(text(std::string(300, 't')));
        if (round == 0) continue; // the second element nests in the first
        w.push_back(end());
    }
    w.push_back(end());
    w.push_back(endDoc());
    return w;
}

// Nesting deep enough to grow the stack several times, with a namespace
// declared at every level and bound anew every third level.
Workload deepNesting() {
    Workload w = {declNs("a", "urn:a", "a"),
                  declNs("b", "urn:b", nullptr),
                  declEl("ea", "a", "x"),
                  declEl("eb", "b", "y"),
                  declEl("plain", "", "z"),
                  declAt("at", "b", "at"),
                  startDoc()};
    const int depth = 45;
    for (int i = 0; i < depth; ++i) {
        w.push_back(start(i % 3 == 0 ? "ea" : i % 3 == 1 ? "eb" : "plain"));
        if (i % 3 == 2) w.push_back(addNs("a", ("r" + std::to_string(i)).c_str()));
        if (i % 4 == 1) w.push_back(attr("at", std::to_string(i)));
    }
    w.push_back(text("bottom"));
    for (int i = 0; i < depth; ++i)
        w.push_back(end());
    w.push_back(endDoc());
    return w;
}

// The literal calls declare on the fly: new namespaces, elements and
// attributes, then the same names again.
Workload literals() {
    Workload w = {startDoc(), litStart("urn:lit:a", "root"), litAttr(nullptr, "plain", "1"),
                  litAttr("urn:lit:b", "nsattr", "2"),
                  litAttr("http://www.w3.org/XML/1998/namespace", "space", "preserve")};
    for (int i = 0; i < 12; ++i) {
        std::string n = std::to_string(i);
        w.push_back(litStart(i % 2 ? ("urn:lit:n" + n).c_str() : nullptr, "e" + n));
        w.push_back(litAttr(("urn:lit:m" + n).c_str(), "m" + n, std::string(120, 'm')));
        w.push_back(litAttr(nullptr, "a" + n, n));
    }
    for (int i = 0; i < 12; ++i)
        w.push_back(end());
    w.push_back(litStart("urn:lit:a", "root"));
    w.push_back(litAttr("urn:lit:b", "nsattr", "again"));
    w.push_back(end());
    w.push_back(end());
    w.push_back(endDoc());
    return w;
}

// A prolog and indentation, nesting deep enough to grow the indentation, a
// document in memory whose buffer grows in the middle of texts, comments and
// start tags, and the same calls again through the sender.
Workload layout() {
    Workload w = {declEl("list", "", "list"), declEl("item", "", "item"), declAt("a", "", "a"),
                  indent("    "), elementOnly("list")};
    for (bool memory : {true, false}) {
        w.push_back(memory ? startDocMemory() : startDoc());
        w.push_back(xmlDeclaration());
        w.push_back(doctype());
        w.push_back(comment("top"));
        for (int i = 0; i < 24; ++i) {
            w.push_back(start("list"));
            if (i % 5 == 0) w.push_back(attr("a", std::string(size_t(10 * i + 1), 'v')));
            if (i % 4 == 1) w.push_back(text(" \n"));
            if (i % 3 == 2) w.push_back(comment(std::string(size_t(20 * i), 'c')));
            if (i % 6 == 3) w.push_back(flush());
            w.push_back(start("item"));
            std::string t;
            for (int j = 0; j < 12 * i; ++j)
                t += "ab&<";
            w.push_back(text(t));
            w.push_back(end());
        }
        w.push_back(pi("deep", "x"));
        for (int i = 0; i < 24; ++i)
            w.push_back(end());
        w.push_back(endDoc());
    }
    return w;
}

// ---- Runs ---------------------------------------------------------------------

struct Outcome {
    std::vector<cxwStatus> statuses; // per step (kNotMade for a step left out)
    std::vector<std::string> docs;   // bytes of every document started
    long allocs = 0;                 // allocations after cxwNew
    bool reportedAllocFailure = false;
    long leaked = 0;
};

enum class Mode {
    Clean,   // no failure; `skip` (if >= 0) is left out
    Skip,    // refuse allocation k once; the call that reports it is left out
    Retry,   // refuse allocation k once; the call that reports it is made again
    Exhaust, // refuse every allocation from k on, then let memory return
};

std::vector<std::string> docsOf(const Ctx &c) {
    std::vector<std::string> d;
    for (size_t i = 0; i < c.docStarts.size(); ++i) {
        size_t from = c.docStarts[i];
        size_t to = i + 1 < c.docStarts.size() ? c.docStarts[i + 1] : c.h->out.size();
        d.push_back(c.h->out.substr(from, to - from));
    }
    return d;
}

// Ends the document the writer is in, whatever state that is.
void finishDocument(Ctx &c) {
    for (int i = 0; i < 1000 && cxwEndElement(c.w) == CXW_SUCCESS; ++i) {
    }
    if (endDocument(c) == CXW_SUCCESS) return;
    // No root element: give the document one.
    ASSERT_EQ(cxwStartElementLiteral(c.w, nullptr, u("root")), CXW_SUCCESS);
    ASSERT_EQ(cxwEndElement(c.w), CXW_SUCCESS);
    ASSERT_EQ(endDocument(c), CXW_SUCCESS);
}

Outcome run(const Workload &wl, Mode mode, long k, long skipStep = -1,
            const Step *replacement = nullptr) {
    Outcome r;
    Harness h;
    cxwWriter w =
        cxwNew(&Harness::allocHook, &Harness::deallocHook, static_cast<CaptureSink *>(&h));
    EXPECT_NE(w, nullptr);
    if (!w) return r;
    long base = h.allocs;
    if (mode == Mode::Skip || mode == Mode::Retry) h.failAt = base + k;
    if (mode == Mode::Exhaust) h.failIf = [&h, base, k](int) { return h.allocs >= base + k; };
    Ctx c;
    c.w = w;
    c.h = &h;
    for (size_t i = 0; i < wl.size(); ++i) {
        if (long(i) == skipStep) {
            r.statuses.push_back(replacement ? replacement->call(c) : kNotMade);
            continue;
        }
        cxwStatus st = wl[i].call(c);
        if (st == CXW_ALLOC_FAILED) {
            r.reportedAllocFailure = true;
            if (mode == Mode::Skip) st = kNotMade;
            if (mode == Mode::Retry) st = wl[i].call(c);
        }
        r.statuses.push_back(st);
    }
    if (mode == Mode::Exhaust) {
        r.docs = docsOf(c);
        h.failIf = nullptr;
        if (!r.docs.empty()) {
            std::string errors = cxwtest::partialDocumentErrors(r.docs.back());
            EXPECT_EQ(errors, "") << "memory gone from allocation " << k << ": output "
                                  << cxwtest::quoted(r.docs.back());
        }
        // Memory is back: the document can be finished and is good.
        if (c.ended < c.docStarts.size()) {
            finishDocument(c);
            cxwtest::XDoc parsed;
            EXPECT_TRUE(cxwtest::parseModel(docsOf(c).back(), &parsed))
                << "memory gone from allocation " << k;
        }
        // And the whole workload runs again as in a clean run.
        c.docStarts.clear();
        c.ended = 0;
        h.out.clear();
        r.statuses.clear();
        for (const Step &s : wl)
            r.statuses.push_back(s.call(c));
    }
    r.allocs = h.allocs - base;
    r.docs = docsOf(c);
    cxwDispose(w);
    r.leaked = h.live;
    return r;
}

std::string describe(const Workload &wl, const Outcome &a, const Outcome &b, size_t i) {
    return "step " + std::to_string(i) + " (" + wl[i].what +
           "): " + std::to_string(int(a.statuses[i])) + " where the reference gives " +
           std::to_string(int(b.statuses[i]));
}

// Where two outputs part, with some bytes on either side.
std::string firstDifference(const std::string &got, const std::string &ref) {
    size_t at = 0;
    while (at < got.size() && at < ref.size() && got[at] == ref[at])
        ++at;
    size_t from = at < 40 ? 0 : at - 40;
    return "byte " + std::to_string(at) + ": " + cxwtest::quoted(got.substr(from, 80)) +
           " where the reference has " + cxwtest::quoted(ref.substr(from, 80));
}

// Empty when `got` answered every call as `ref` did and its documents mean
// what those of `ref` mean and are canonical; otherwise the first difference.
std::string difference(const Workload &wl, const Outcome &got, const Outcome &ref, bool exact) {
    for (size_t i = 0; i < wl.size(); ++i)
        if (got.statuses[i] != ref.statuses[i]) return describe(wl, got, ref, i);
    if (got.docs.size() != ref.docs.size()) return "another number of documents";
    for (size_t d = 0; d < ref.docs.size(); ++d) {
        if (got.docs[d] == ref.docs[d]) continue;
        if (exact)
            return "document " + std::to_string(d) + ": " +
                   firstDifference(got.docs[d], ref.docs[d]);
        cxwtest::XDoc expected;
        if (!cxwtest::parseModel(ref.docs[d], &expected)) {
            // The reference could not finish this document either.
            std::string e = cxwtest::partialDocumentErrors(got.docs[d]);
            if (!e.empty()) return "document " + std::to_string(d) + ": " + e;
            continue;
        }
        auto m = cxwtest::meansModel(got.docs[d], expected);
        if (!m) return "document " + std::to_string(d) + ": " + m.message();
        auto c = cxwtest::isCanonical(got.docs[d]);
        if (!c) return "document " + std::to_string(d) + ": " + c.message();
    }
    return "";
}

// The index of the step that reported the failure in a Skip run.
long failedStep(const Outcome &r) {
    for (size_t i = 0; i < r.statuses.size(); ++i)
        if (r.statuses[i] == kNotMade) return long(i);
    return -1;
}

struct Case {
    const char *name;
    Workload (*make)();
};

class AllocFailure : public ::testing::TestWithParam<Case> {};

TEST_P(AllocFailure, EveryAllocationCanFail) {
    const Workload wl = GetParam().make();
    Outcome clean = run(wl, Mode::Clean, 0);
    ASSERT_EQ(clean.leaked, 0);
    for (size_t i = 0; i < wl.size(); ++i)
        ASSERT_TRUE(clean.statuses[i] == CXW_SUCCESS) << describe(wl, clean, clean, i);
    for (const auto &d : clean.docs)
        ASSERT_TRUE(cxwtest::isCanonical(d));
    ASSERT_GT(clean.allocs, 0);
    RecordProperty("allocations", int(clean.allocs));
    std::printf("[ figures  ] %s: %ld allocation points, %zu calls\n", GetParam().name,
                clean.allocs, wl.size());

    for (long k = 1; k <= clean.allocs; ++k) {
        std::string where =
            "allocation " + std::to_string(k) + " of " + std::to_string(clean.allocs);
        SCOPED_TRACE(where);

        // Left out: the rest goes on as if the call had not been made.
        Outcome skipped = run(wl, Mode::Skip, k);
        EXPECT_TRUE(skipped.reportedAllocFailure) << where << ": refused, and no call reported it";
        EXPECT_EQ(skipped.leaked, 0) << where;
        long at = failedStep(skipped);
        if (at >= 0) {
            const std::string &what = wl[size_t(at)].what;
            std::string diff = difference(wl, skipped, run(wl, Mode::Clean, 0, at), true);
            EXPECT_EQ(diff, "") << where << ", the failed " << what << " left out";
        }

        // Made again: the documents of the clean run.
        Outcome retried = run(wl, Mode::Retry, k);
        EXPECT_EQ(retried.leaked, 0) << where;
        EXPECT_EQ(difference(wl, retried, clean, true), "")
            << where << ", the failed call made again";

        // Gone for good, then back: the workload run again as in a clean run.
        Outcome exhausted = run(wl, Mode::Exhaust, k);
        EXPECT_TRUE(exhausted.reportedAllocFailure)
            << where << ": memory gone, no call reported it";
        EXPECT_EQ(exhausted.leaked, 0) << where;
        // The second run on the writer numbers fresh prefixes past those the
        // first one used: the same meaning, not the same bytes.
        EXPECT_EQ(difference(wl, exhausted, clean, false), "")
            << where << ", workload run again once memory is back";
        if (::testing::Test::HasFailure()) break; // one allocation point is enough to show a fault
    }
}

// A comment or PI behind a pending start tag whose markup needs more memory
// than the hooks give: refused with nothing written, the tag still pending
// (it takes another attribute), and the same call succeeds once memory is
// back.  On a sender, and on a stream whose buffer is too small for it.
TEST(AllocFailureBehindTag, RefusedMarkupLeavesTheTagPending) {
    const std::string body(400, 'c');
    for (bool stream : {false, true}) {
        for (bool isPi : {false, true}) {
            SCOPED_TRACE(std::string(stream ? "stream, " : "sender, ") + (isPi ? "PI" : "comment"));
            Harness h;
            cxwWriter w =
                cxwNew(&Harness::allocHook, &Harness::deallocHook, static_cast<CaptureSink *>(&h));
            ASSERT_NE(w, nullptr);
            cxwStatus st;
            cxwElement r = cxwDeclareElement(w, nullptr, u("r"), &st);
            cxwAttribute a = cxwDeclareAttribute(w, nullptr, u("a"), &st);
            cxwAttribute b = cxwDeclareAttribute(w, nullptr, u("b"), &st);
            ASSERT_TRUE(r && a && b);
            FILE *f = nullptr;
            char small[64];
            if (stream) {
                f = std::tmpfile();
                ASSERT_NE(f, nullptr);
                setvbuf(f, small, _IOFBF, sizeof small);
                ASSERT_EQ(cxwStartDocFile(w, f), CXW_SUCCESS);
            } else {
                ASSERT_EQ(h.start(w), CXW_SUCCESS);
            }
            ASSERT_EQ(cxwStartElement(r), CXW_SUCCESS);
            ASSERT_EQ(cxwAddAttribute(a, u("1")), CXW_SUCCESS);
            auto markup = [&] { return isPi ? cxwPI(w, u("t"), u(body)) : cxwComment(w, u(body)); };
            h.failIf = [](int size) { return size > 300; };
            EXPECT_EQ(markup(), CXW_ALLOC_FAILED);
            h.failIf = nullptr;
            EXPECT_EQ(cxwAddAttribute(b, u("2")), CXW_SUCCESS);
            EXPECT_EQ(markup(), CXW_SUCCESS);
            EXPECT_EQ(cxwEndElement(w), CXW_SUCCESS);
            EXPECT_EQ(cxwEndDocument(w), CXW_SUCCESS);
            std::string out = h.out;
            if (stream) {
                std::rewind(f);
                char piece[256];
                for (size_t n; (n = std::fread(piece, 1, sizeof piece, f)) > 0;)
                    out.append(piece, n);
                std::fclose(f);
            }
            EXPECT_EQ(out, "<r a=\"1\" b=\"2\">" +
                               (isPi ? "<?t " + body + "?>" : "<!--" + body + "-->") + "</r>");
            cxwDispose(w);
        }
    }
}

// cxwEndElement writes a pending start tag before its end tag; when the end
// tag then cannot get its buffer, the start tag stays written (the one
// exception cxw.h names), and the call made again ends the document as a
// clean run does.
TEST(AllocFailureBehindTag, EndTagRefusedAfterItsStartTagIsMadeAgain) {
    const std::string name(234, 'n');
    Harness h;
    cxwWriter w =
        cxwNew(&Harness::allocHook, &Harness::deallocHook, static_cast<CaptureSink *>(&h));
    ASSERT_NE(w, nullptr);
    cxwStatus st;
    cxwNamespace ns = cxwDeclareNamespace(w, u("urn:q"), u("p"), &st);
    cxwElement r = cxwDeclareElement(w, ns, u("r"), &st);
    cxwElement e = cxwDeclareElement(w, ns, u(name), &st);
    ASSERT_TRUE(ns && r && e);
    ASSERT_EQ(h.start(w), CXW_SUCCESS);
    ASSERT_EQ(cxwStartElement(r), CXW_SUCCESS);
    ASSERT_EQ(cxwAddNamespace(ns, u("qq")), CXW_SUCCESS);
    ASSERT_EQ(cxwStartElement(e), CXW_SUCCESS);
    h.failIf = [](int size) { return size > 100; };
    cxwStatus first = cxwEndElement(w);
    h.failIf = nullptr;
    EXPECT_EQ(first, CXW_ALLOC_FAILED);
    EXPECT_EQ(cxwAddText(w, u("")), CXW_SUCCESS); // the start tag is out: content
    EXPECT_EQ(cxwEndElement(w), CXW_SUCCESS);
    EXPECT_EQ(cxwEndElement(w), CXW_SUCCESS);
    EXPECT_EQ(cxwEndDocument(w), CXW_SUCCESS);
    EXPECT_EQ(h.out, "<qq:r xmlns:qq=\"urn:q\"><qq:" + name + "></qq:" + name + "></qq:r>");
    cxwDispose(w);
}

INSTANTIATE_TEST_SUITE_P(Workloads, AllocFailure,
                         ::testing::Values(Case{"Namespaces", namespaces},
                                           Case{"SeveralBindings", severalBindings},
                                           Case{"ManyAttributes", manyAttributes},
                                           Case{"DeepNesting", deepNesting},
                                           Case{"Literals", literals}, Case{"Layout", layout}),
                         [](const ::testing::TestParamInfo<Case> &i) { return i.param.name; });

} // namespace
