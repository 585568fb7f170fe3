// Namespace scope under pressure: random documents over four namespaces and
// the xml namespace whose default prefixes, explicit prefixes and the empty
// prefix collide on purpose, with re-declarations while tags are pending,
// explicit namespaces (several bindings of one namespace on one tag, default
// and prefixed, among them), undone default namespaces and attributes in
// every namespace, some with the prefix they are to be written with.  Calls
// are expected to be refused often here; every document, refused calls or
// not, must mean what the accepted calls said and be its own canonical form,
// and a start tag written at once shows the prefixes asked for: the
// element's binding asked for last, each attribute's requested prefix.  Every
// binding asked for and accepted is in scope on its element as the parsed
// document has it, and a default namespace undone there stays undone unless
// the element is written in it or its tag asks for one.
// CXW_NAMESPACE_DOCS sets the number of documents.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cxw/cxw.h"
#include "support/oracle.h"
#include "support/sink.h"

namespace {

using cxwtest::CaptureSink;
using cxwtest::ModelBuilder;
using cxwtest::NsName;

constUtf8 u(const char *s) {
    return reinterpret_cast<constUtf8>(s);
}

const char *const kUris[] = {"urn:a", "urn:b", "urn:c", "urn:d",
                             "http://www.w3.org/XML/1998/namespace"};
// Preferred and explicit prefixes, shared between namespaces on purpose; the
// generated ones are among them.
const char *const kPrefixes[] = {"p", "q", "", "g1", "g2", "a", nullptr};
const int kNs = 5, kPrefixCount = 7;

NsName nsName(int i) {
    return i < 0 ? NsName() : NsName(kUris[i]);
}

// What the calls on one start tag said about the bindings in scope there:
// each accepted request (prefix, "" for the default namespace, and
// namespace name), and, after an accepted undoing of the default namespace,
// the default namespaces the element may still have ("" for none; its own
// when it is written without a prefix is always allowed).
struct TagBindings {
    std::vector<std::pair<std::string, std::string>> bound;
    bool undone = false;
    std::set<std::string> defaults{""};
};

const char *text(const xmlChar *s) {
    return s ? reinterpret_cast<const char *>(s) : "";
}

// Checks the elements of the parsed document, in document order, against
// what their tags asked for.
::testing::AssertionResult bindingsInScope(const std::string &bytes,
                                           const std::vector<TagBindings> &tags) {
    xmlDocPtr doc =
        xmlReadMemory(bytes.data(), int(bytes.size()), "doc.xml", "UTF-8", XML_PARSE_NONET);
    if (!doc) return ::testing::AssertionFailure() << "does not parse";
    std::vector<xmlNodePtr> elements;
    std::vector<xmlNodePtr> todo{xmlDocGetRootElement(doc)};
    while (!todo.empty()) {
        xmlNodePtr e = todo.back();
        todo.pop_back();
        elements.push_back(e);
        std::vector<xmlNodePtr> kids;
        for (xmlNodePtr c = e->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE) kids.push_back(c);
        todo.insert(todo.end(), kids.rbegin(), kids.rend());
    }
    ::testing::AssertionResult r = ::testing::AssertionSuccess();
    if (elements.size() != tags.size())
        r = ::testing::AssertionFailure()
            << elements.size() << " elements, " << tags.size() << " started";
    for (size_t i = 0; r && i < elements.size(); ++i) {
        xmlNodePtr e = elements[i];
        for (const auto &b : tags[i].bound) {
            xmlNsPtr n = xmlSearchNs(doc, e, b.first.empty() ? nullptr : BAD_CAST b.first.c_str());
            if (!n || b.second != text(n->href))
                r = ::testing::AssertionFailure()
                    << "element " << i << " asked for \"" << b.first << "\" bound to " << b.second
                    << ", has " << (n ? text(n->href) : "none");
        }
        if (!r || !tags[i].undone) continue;
        xmlNsPtr d = xmlSearchNs(doc, e, nullptr);
        std::string in = d ? text(d->href) : "";
        bool own = e->ns && !e->ns->prefix && in == text(e->ns->href);
        if (!own && !tags[i].defaults.count(in))
            r = ::testing::AssertionFailure()
                << "element " << i << " undid the default namespace, has " << in;
    }
    xmlFreeDoc(doc);
    return r;
}

// One random document; returns the oracle's verdict.
::testing::AssertionResult oneDocument(std::mt19937 &rng) {
    cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
    if (!w) return ::testing::AssertionFailure() << "no writer";
    cxwStatus st;
    cxwNamespace ns[kNs];
    for (int i = 0; i < kNs; ++i) {
        const char *p = i == 4 ? "xml" : kPrefixes[rng() % kPrefixCount];
        ns[i] = cxwDeclareNamespace(w, u(kUris[i]), p ? u(p) : nullptr, &st);
        if (!ns[i]) ns[i] = cxwDeclareNamespace(w, u(kUris[i]), nullptr, &st);
    }
    CaptureSink sink;
    sink.start(w);
    ModelBuilder m;
    std::vector<TagBindings> tags;
    bool rooted = false;
    int steps = int(rng() % 40) + 1;
    for (int s = 0; s < steps; ++s) {
        unsigned op = rng() % 10;
        if (op < 3 || m.depth() == 0) {
            if (m.depth() == 0 && rooted) break; // the root has ended
            int n = int(rng() % 6) - 1;
            if (n == 4) n = -1; // elements in the xml namespace are left out
            char local[8];
            std::snprintf(local, sizeof local, "e%u", unsigned(rng() % 3));
            cxwElement e = cxwDeclareElement(w, n < 0 ? nullptr : ns[n], u(local), &st);
            if (cxwStartElement(e) != CXW_SUCCESS) continue;
            m.startElement(nsName(n), local);
            tags.emplace_back();
            TagBindings &tb = tags.back();
            rooted = true;
            if (rng() % 6 == 0) { // a re-declaration while the tag is pending
                const char *p = kPrefixes[rng() % kPrefixCount];
                cxwDeclareNamespace(w, u(kUris[rng() % 4]), p ? u(p) : nullptr, &st);
            }
            // The prefix the element must be written with: that of the last
            // accepted request for its namespace, when the request named one.
            bool known = false;
            std::string want;
            auto request = [&](int k, const char *p) {
                cxwStatus r = cxwAddNamespace(ns[k], p ? u(p) : nullptr);
                if (r == CXW_SUCCESS) {
                    // The binding just asked for is the namespace's latest.
                    const char *bp = reinterpret_cast<const char *>(cxwGetNamespacePrefix(ns[k]));
                    tb.bound.emplace_back(bp ? bp : "?", kUris[k]);
                    if (bp && !*bp) tb.defaults.insert(kUris[k]);
                }
                if (k == n && r == CXW_SUCCESS) {
                    known = p != nullptr;
                    want = p ? p : "";
                }
            };
            for (unsigned j = rng() % 3; j > 0; --j)
                request(int(rng() % kNs), kPrefixes[rng() % kPrefixCount]);
            if (rng() % 3 == 0) { // one namespace, often the element's, bound several times
                int k = n >= 0 && rng() % 2 ? n : int(rng() % 4);
                for (unsigned j = rng() % 3 + 2; j > 0; --j)
                    request(k, kPrefixes[rng() % kPrefixCount]);
            }
            if (rng() % 4 == 0 && cxwUnsetDefaultNamespace(w) == CXW_SUCCESS) tb.undone = true;
            // Attributes given with a prefix: the qualified name each must have.
            std::map<std::string, std::string> qnames;
            for (unsigned j = rng() % 4; j > 0; --j) {
                int k = int(rng() % 6) - 1;
                char name[8];
                std::snprintf(name, sizeof name, "t%u", unsigned(rng() % 3));
                cxwAttribute a = cxwDeclareAttribute(w, k < 0 ? nullptr : ns[k], u(name), &st);
                if (!a) continue;
                const char *p = k >= 0 && rng() % 2 ? kPrefixes[rng() % kPrefixCount] : nullptr;
                cxwStatus r =
                    p ? cxwAddPrefixedAttribute(a, u(p), u("v")) : cxwAddAttribute(a, u("v"));
                if (r != CXW_SUCCESS && r != CXW_DUPLICATE_ATTRIBUTE) continue;
                m.attribute(nsName(k), name, "v");
                std::string key = std::to_string(k) + name;
                if (p)
                    qnames[key] = std::string(p) + ":" + name;
                else
                    qnames.erase(key);
            }
            if ((known || !qnames.empty()) && rng() % 2) {
                size_t before = sink.out.size();
                if (cxwAddText(w, u("")) == CXW_SUCCESS) {
                    std::string tag = sink.out.substr(before);
                    std::string head = "<" + (want.empty() ? "" : want + ":") + local;
                    if (known && tag.compare(0, head.size(), head) != 0)
                        return ::testing::AssertionFailure()
                               << "the element asked for \"" << want << "\" last: " << tag;
                    for (const auto &q : qnames)
                        if (tag.find(" " + q.second + "=") == std::string::npos)
                            return ::testing::AssertionFailure()
                                   << "attribute " << q.second << " asked for: " << tag;
                }
            }
        } else if (op < 6) {
            if (cxwEndElement(w) == CXW_SUCCESS) m.endElement();
        } else if (op < 7) {
            if (cxwAddText(w, u("t")) == CXW_SUCCESS) m.text("t");
        }
    }
    while (m.depth() > 0 && cxwEndElement(w) == CXW_SUCCESS)
        m.endElement();
    bool ended = cxwEndDocument(w) == CXW_SUCCESS;
    cxwDispose(w);
    if (!ended)
        return ::testing::AssertionFailure() << "the document could not be ended:\n" << sink.out;
    ::testing::AssertionResult r = cxwtest::checkDocument(sink.out, m.doc());
    if (!r) return r;
    r = bindingsInScope(sink.out, tags);
    return r ? r : r << ":\n" << sink.out;
}

unsigned long envNumber(const char *name, unsigned long dflt) {
    const char *v = std::getenv(name);
    return v && *v ? std::strtoul(v, nullptr, 10) : dflt;
}

TEST(NamespaceProperty, EveryDocumentMeansItsAcceptedCalls) {
    const unsigned long docs = envNumber("CXW_NAMESPACE_DOCS", 60000);
    int failures = 0;
    for (unsigned long seed = 1; seed <= docs && failures < 3; ++seed) {
        std::mt19937 rng(static_cast<unsigned>(seed));
        ::testing::AssertionResult r = oneDocument(rng);
        if (!r) {
            ++failures;
            ADD_FAILURE() << "document of seed " << seed << ": " << r.message();
        }
    }
}

} // namespace
