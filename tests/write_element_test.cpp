// cxwWriteElement against its equivalent sequence of calls (cxwStartElement,
// the attribute calls, the text call, cxwEndElement), which serve as the
// oracle: random documents are written once with whole-element calls, on
// each channel, and once with the sequence on a memory document.  Every
// whole-element call must answer the status of the first call of its
// sequence that fails; an accepted one must write what its sequence writes,
// and a refused one nothing of its element (a parent's pending start tag is
// written first, as the sequence's cxwStartElement writes it).  libxml2
// parses every document.  CXW_PROPERTY_DOCS sets the number of sessions
// (default 2000).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "support/alloc.h"
#include "support/oracle.h"
#include "support/session.h"
#include "support/sink.h"

namespace {

using cxwtest::session::kAtoms;
using cxwtest::session::kAttributes;
using cxwtest::session::kBadAtoms;
using cxwtest::session::kDefaultPrefixes;
using cxwtest::session::kElements;
using cxwtest::session::kExplicitPrefixes;
using cxwtest::session::kNamespaces;

inline constUtf8 U(const char *s) {
    return reinterpret_cast<constUtf8>(s);
}
inline constUtf8 U(const std::string &s) {
    return reinterpret_cast<constUtf8>(s.c_str());
}

// A writer with every name of the tables declared, in one order, so that
// handles of the same index mean the same name on every writer.
struct Names {
    cxwWriter w = nullptr;
    std::vector<cxwNamespace> ns;
    std::vector<cxwElement> el;
    std::vector<cxwAttribute> at;
    cxwAttribute xmlnsAttr = nullptr;

    Names(const std::vector<int> &prefixChoice, bool indent) {
        w = cxwNew(nullptr, nullptr, nullptr);
        cxwStatus st;
        if (indent) cxwSetIndent(w, U("  "));
        for (size_t i = 0; i < kNamespaces.size(); ++i) {
            int c = prefixChoice[i];
            const char *p = c < 0 ? nullptr : c == 0 ? "" : kDefaultPrefixes[size_t(c - 1)].c_str();
            ns.push_back(cxwDeclareNamespace(w, U(kNamespaces[i]), U(p), &st));
            if (!ns.back()) ns.back() = cxwDeclareNamespace(w, U(kNamespaces[i]), nullptr, &st);
        }
        for (const auto &d : kElements) {
            el.push_back(
                cxwDeclareElement(w, d.ns < 0 ? nullptr : ns[size_t(d.ns)], U(d.local), &st));
            if (indent && el.size() % 3 == 0) cxwSetElementOnly(el.back(), 1);
        }
        for (const auto &d : kAttributes)
            at.push_back(
                cxwDeclareAttribute(w, d.ns < 0 ? nullptr : ns[size_t(d.ns)], U(d.local), &st));
        xmlnsAttr = cxwDeclareAttribute(w, nullptr, U("xmlns"), &st);
    }
    ~Names() { cxwDispose(w); }
};

// One attribute of a whole element: the index of its name (-1: the xmlns
// attribute, -2: a null handle), its value, how it is passed.
struct Attr {
    int index;
    std::string value;
    bool counted;
    bool nullValue = false;
};

// One whole element.
struct Whole {
    int element;
    std::vector<Attr> attrs;
    int textKind; // 0 none, 1 to its NUL, 2 counted
    std::string text;
};

// The values as the call takes them, counted ones in exactly sized buffers
// (no NUL behind them: a read past the end shows in the sanitizer build).
struct Args {
    std::vector<cxwAttribute> handles;
    std::vector<constUtf8> values;
    std::vector<int> counts;
    std::vector<std::unique_ptr<cxwtest::session::Exact>> exact;
    std::unique_ptr<cxwtest::session::Exact> text;

    Args(const Names &n, const Whole &x) {
        for (const Attr &a : x.attrs) {
            handles.push_back(a.index == -1   ? n.xmlnsAttr
                              : a.index == -2 ? nullptr
                                              : n.at[size_t(a.index)]);
            if (a.counted) {
                exact.emplace_back(new cxwtest::session::Exact(a.value));
                values.push_back(a.nullValue ? nullptr : exact.back()->start());
                counts.push_back(int(a.value.size()));
            } else {
                values.push_back(a.nullValue ? nullptr : U(a.value));
                counts.push_back(CXW_NUL_TERMINATED);
            }
        }
        if (x.textKind == 2) text.reset(new cxwtest::session::Exact(x.text));
    }
    constUtf8 textStart(const Whole &x) const {
        return x.textKind == 0 ? nullptr : x.textKind == 1 ? U(x.text) : text->start();
    }
    int textCount(const Whole &x) const {
        return x.textKind == 2 ? int(x.text.size()) : CXW_NUL_TERMINATED;
    }
};

cxwStatus writeWhole(const Names &n, const Whole &x) {
    Args a(n, x);
    return cxwWriteElement(n.el[size_t(x.element)], int(x.attrs.size()), a.handles.data(),
                           a.values.data(), a.counts.data(), a.textStart(x), a.textCount(x));
}

// The equivalent sequence: the status of its first failing call.
cxwStatus writeSequence(const Names &n, const Whole &x) {
    Args a(n, x);
    cxwStatus first = CXW_SUCCESS;
    auto note = [&first](cxwStatus st) {
        if (first == CXW_SUCCESS) first = st;
    };
    note(cxwStartElement(n.el[size_t(x.element)]));
    for (size_t i = 0; i < x.attrs.size(); ++i)
        note(x.attrs[i].counted ? cxwAddCountedAttribute(a.handles[i], a.values[i], a.counts[i])
                                : cxwAddAttribute(a.handles[i], a.values[i]));
    if (x.textKind == 1) note(cxwAddText(n.w, a.textStart(x)));
    if (x.textKind == 2) note(cxwAddCountedText(n.w, a.textStart(x), a.textCount(x)));
    note(cxwEndElement(n.w));
    return first;
}

enum class Channel { Memory, Sender, Stream };

// A document of random steps; `ops` replays what the oracle writer did.
class Session {
  public:
    Session(unsigned seed, Channel channel) : rng_(seed), channel_(channel) {
        for (size_t i = 0; i < kNamespaces.size(); ++i) {
            // -1: generated prefix; 0: the default namespace (one at most);
            // k: kDefaultPrefixes[k - 1], each used once.
            int c = pick(3) == 0 ? -1 : int(i) + 1;
            if (c > 0 && !emptyTaken_ && pick(4) == 0) {
                c = 0;
                emptyTaken_ = true;
            }
            if (i == 5) c = -1; // the xml namespace keeps its prefix
            prefixes_.push_back(c);
        }
        indent_ = pick(4) == 0;
    }

    void run() {
        Names a(prefixes_, indent_), oracle(prefixes_, indent_);
        cxwtest::CaptureSink sink;
        FILE *file = nullptr;
        switch (channel_) {
        case Channel::Memory:
            ASSERT_EQ(cxwStartDocMemory(a.w), CXW_SUCCESS);
            break;
        case Channel::Sender:
            ASSERT_EQ(sink.start(a.w), CXW_SUCCESS);
            break;
        case Channel::Stream:
            file = tmpfile();
            ASSERT_NE(file, nullptr);
            // A small buffer now and then, so that elements meet its end.
            if (int size = pick(3) * 96) setvbuf(file, streamBuffer_, _IOFBF, size_t(size));
            ASSERT_EQ(cxwStartDocFile(a.w, file), CXW_SUCCESS);
            break;
        }
        ASSERT_EQ(cxwStartDocMemory(oracle.w), CXW_SUCCESS);
        // Before anything: a whole element as the root, or an open root.
        int depth = 0;
        bool pending = false;
        int steps = 4 + pick(30);
        if (pick(5) == 0) {
            wholeStep(a, oracle, pending);
            steps = pick(2);
        } else {
            openStep(a, oracle);
            depth = 1;
            pending = true;
        }
        for (int s = 0; s < steps && !::testing::Test::HasFatalFailure(); ++s) {
            int r = pick(10);
            if (depth == 0) {
                // After the root: refused once, and the document ends.
                wholeStep(a, oracle, pending);
                break;
            }
            if (r < 5) {
                wholeStep(a, oracle, pending);
                if (depth > 0) pending = false;
            } else if (r < 7 && depth < 6) {
                openStep(a, oracle);
                ++depth;
                pending = true;
            } else if (r < 8) {
                std::string t = text(false);
                both(a, oracle, [t](const Names &n) { return cxwAddText(n.w, U(t)); });
                pending = false;
            } else {
                both(a, oracle, [](const Names &n) { return cxwEndElement(n.w); });
                --depth;
                pending = false;
            }
        }
        while (depth-- > 0)
            both(a, oracle, [](const Names &n) { return cxwEndElement(n.w); });
        both(a, oracle, [](const Names &n) { return cxwEndDocument(n.w); });
        std::string got = channel_ == Channel::Sender   ? sink.out
                          : channel_ == Channel::Stream ? readFile(file)
                                                        : takeMemory(a.w);
        std::string want = takeMemory(oracle.w);
        if (file) fclose(file);
        ASSERT_EQ(got, want) << log_;
        cxwtest::XDoc model;
        // (Empty where the root was a refused whole element.)
        if (!want.empty()) {
            ASSERT_TRUE(cxwtest::parseModel(want, &model)) << cxwtest::quoted(want);
        }
    }

    int wholeCalls = 0, refused = 0;

  private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    std::string text(bool mayBeBad) {
        std::string t;
        int n = pick(4) == 0 ? 20 + pick(40) : pick(4);
        for (int i = 0; i < n; ++i)
            t += pick(3) ? std::string(1, "abcxyz019 -."[pick(12)])
                         : kAtoms[size_t(pick(int(kAtoms.size())))];
        if (mayBeBad && pick(40) == 0)
            t.insert(size_t(pick(int(t.size()) + 1)),
                     kBadAtoms[size_t(pick(int(kBadAtoms.size())))]);
        return t;
    }

    // Runs a call on both writers (and on the replay list): same status.
    void both(const Names &a, const Names &oracle, std::function<cxwStatus(const Names &)> call) {
        cxwStatus want = call(oracle);
        ops_.push_back(call);
        ASSERT_EQ(call(a), want) << log_;
    }

    void openStep(const Names &a, const Names &oracle) {
        int e = pick(int(kElements.size()));
        log_ += "open " + std::to_string(e) + "\n";
        both(a, oracle, [e](const Names &n) { return cxwStartElement(n.el[size_t(e)]); });
        // Sometimes a namespace asked for on the tag, or an attribute.
        if (pick(3) == 0) {
            int ns = pick(int(kNamespaces.size()) - 1);
            int k = pick(int(kExplicitPrefixes.size()) + 2);
            // "", the namespace's own prefix (NULL) or an explicit one.
            std::string p = k == 0 ? "" : k == 1 ? "" : kExplicitPrefixes[size_t(k - 2)];
            bool own = k == 1;
            log_ += "  ns " + std::to_string(ns) + " " + (own ? "(own)" : p) + "\n";
            both(a, oracle, [ns, p, own](const Names &n) {
                return cxwAddNamespace(n.ns[size_t(ns)], own ? nullptr : U(p));
            });
        }
        if (pick(6) == 0) {
            log_ += "  unset default\n";
            both(a, oracle, [](const Names &n) { return cxwUnsetDefaultNamespace(n.w); });
        }
        if (pick(3) == 0) {
            int at = pick(int(kAttributes.size()));
            if (pick(3) == 0) {
                std::string p = kExplicitPrefixes[size_t(pick(int(kExplicitPrefixes.size())))];
                log_ += "  prefixed attr " + std::to_string(at) + " " + p + "\n";
                both(a, oracle, [at, p](const Names &n) {
                    return cxwAddPrefixedAttribute(n.at[size_t(at)], U(p), U("v"));
                });
            } else {
                log_ += "  attr " + std::to_string(at) + "\n";
                both(a, oracle,
                     [at](const Names &n) { return cxwAddAttribute(n.at[size_t(at)], U("v")); });
            }
        }
    }

    void wholeStep(const Names &a, const Names &oracle, bool pending) {
        Whole x;
        x.element = pick(int(kElements.size()));
        // Distinct attributes in any order, now and then one given twice.
        std::vector<int> order(kAttributes.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::shuffle(order.begin(), order.end(), rng_);
        int na = pick(4) == 0 ? 4 + pick(int(order.size()) - 3) : pick(4);
        if (pick(15) == 0) order[size_t(na - 1 > 0 ? na - 1 : 0)] = order[0];
        for (int i = 0; i < na; ++i) {
            Attr at{order[size_t(i)], text(true), pick(2) == 0};
            int odd = pick(150);
            if (odd == 0) at.index = -1;
            if (odd == 1) at.index = -2;
            if (odd == 2) at.nullValue = true;
            if (odd == 3 && at.counted) at.value.insert(at.value.size() / 2, 1, '\0');
            x.attrs.push_back(at);
        }
        x.textKind = pick(3);
        x.text = text(true);
        if (x.textKind == 2 && pick(40) == 0) x.text.insert(x.text.size() / 2, 1, '\0');
        if (x.textKind == 1) x.text = x.text.c_str();
        log_ += "whole " + std::to_string(x.element) + " attrs " + std::to_string(na) + " text " +
                cxwtest::quoted(x.text) + "\n";
        for (const Attr &at : x.attrs)
            log_ += "    " + std::to_string(at.index) + (at.counted ? " counted " : " ") +
                    cxwtest::quoted(at.value) + (at.nullValue ? " NULL" : "") + "\n";
        ++wholeCalls;
        // What the sequence answers where the oracle stands, on a writer that
        // replays the oracle's calls.
        Names probe(prefixes_, indent_);
        cxwStartDocMemory(probe.w);
        for (auto &op : ops_)
            op(probe);
        cxwStatus want = writeSequence(probe, x);
        cxwStatus got = writeWhole(a, x);
        ASSERT_EQ(got, want) << log_;
        // The writer's last status is the call's.
        ASSERT_STREQ(cxwLastErrorMessage(a.w), cxwGetErrorMessage(a.w, got)) << log_;
        if (got == CXW_SUCCESS) {
            ops_.push_back([x](const Names &n) { return writeSequence(n, x); });
            writeSequence(oracle, x);
            return;
        }
        ++refused;
        // Its detail names the call itself, whichever call of its sequence
        // would have refused.
        std::string detail = cxwLastErrorDetail(a.w);
        ASSERT_EQ(detail.rfind("cxwWriteElement: ", 0), 0u) << detail << "\n" << log_;
        ASSERT_LE(detail.size(), 255u);
        // Refused: nothing of the element, but the parent's pending tag.
        if (pending && got != CXW_SEQUENCE_ERROR) {
            ops_.push_back([](const Names &n) { return cxwFlush(n.w); });
            cxwFlush(oracle.w);
        }
    }

    static std::string takeMemory(cxwWriter w) {
        utf8 bytes = nullptr;
        size_t len = 0;
        cxwTakeDocument(w, &bytes, &len);
        std::string s(reinterpret_cast<const char *>(bytes), len);
        cxwReleaseDocument(w, bytes);
        return s;
    }

    static std::string readFile(FILE *file) {
        std::string s;
        rewind(file);
        char buf[4096];
        size_t k;
        while ((k = fread(buf, 1, sizeof buf, file)) > 0)
            s.append(buf, k);
        return s;
    }

    std::mt19937 rng_;
    Channel channel_;
    char streamBuffer_[192];
    std::vector<int> prefixes_;
    bool emptyTaken_ = false;
    bool indent_ = false;
    std::vector<std::function<cxwStatus(const Names &)>> ops_;
    std::string log_;
};

TEST(WriteElement, MatchesItsSequenceOnEveryChannel) {
    // CXW_PROPERTY_DOCS: the number of sessions (each on every channel).
    const char *docs = std::getenv("CXW_PROPERTY_DOCS");
    const unsigned sessions = docs && *docs ? unsigned(std::strtoul(docs, nullptr, 10)) : 2000;
    int calls = 0, refused = 0;
    for (unsigned seed = 1; seed <= sessions; ++seed) {
        for (Channel ch : {Channel::Memory, Channel::Sender, Channel::Stream}) {
            Session s(seed, ch);
            s.run();
            ASSERT_FALSE(HasFatalFailure()) << "seed " << seed << " channel " << int(ch);
            calls += s.wholeCalls;
            refused += s.refused;
        }
    }
    // Both outcomes are exercised often.
    EXPECT_GT(refused, calls / 20);
    EXPECT_LT(refused, calls / 2);
}

// Values and texts that end where an unreadable page begins (the last
// counted byte, or the NUL, the page's last byte), of every length and
// start in a chunk the quick way treats apart, an empty counted one at the
// unreadable page itself, and counted ones followed by bytes that would stop
// or end them: each is written exactly as given, on a memory document and
// on a buffered stream, and nothing reads into the unreadable page.
TEST(WriteElement, ReadsNothingPastItsValuesAndText) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    void *map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    unsigned char *const guard = static_cast<unsigned char *>(map) + page;
    ASSERT_EQ(mprotect(guard, page, PROT_NONE), 0);
    const char marks[] = "<&\"\r\xff\x01";
    for (bool toMemory : {true, false}) {
        cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
        cxwStatus st;
        cxwElement root = cxwDeclareElement(w, nullptr, U("r"), &st);
        cxwElement leaf = cxwDeclareElement(w, nullptr, U("leaf"), &st);
        cxwAttribute a = cxwDeclareAttribute(w, nullptr, U("a"), &st);
        FILE *f = toMemory ? nullptr : std::tmpfile();
        ASSERT_EQ(toMemory ? cxwStartDocMemory(w) : cxwStartDocFile(w, f), CXW_SUCCESS);
        ASSERT_EQ(cxwStartElement(root), CXW_SUCCESS);
        std::string expected = "<r>";
        for (bool attribute : {true, false})
            for (bool counted : {true, false})
                for (int len = 0; len <= 40; ++len)
                    for (int after : {0, 1, 3, 8, 15, 16, 17}) {
                        // after: the bytes between the value (its NUL
                        // included) and the unreadable page, marks that
                        // stop values and text.
                        std::string bytes(size_t(len), attribute ? 'v' : 't');
                        if (!counted) bytes += '\0';
                        for (int i = 0; i < after; ++i)
                            bytes += marks[i % 6];
                        unsigned char *v = guard - bytes.size();
                        std::copy(bytes.begin(), bytes.end(), v);
                        std::string where = std::string(attribute ? "value" : "text") +
                                            (counted ? " of " : " up to its NUL, ") +
                                            std::to_string(len) + " bytes, " +
                                            std::to_string(after) + " after";
                        int n = counted ? len : CXW_NUL_TERMINATED;
                        constUtf8 value = v;
                        st = attribute ? cxwWriteElement(leaf, 1, &a, &value, &n, nullptr, 0)
                                       : cxwWriteElement(leaf, 0, nullptr, nullptr, nullptr, v, n);
                        ASSERT_EQ(st, CXW_SUCCESS) << where;
                        std::string plain(size_t(len), attribute ? 'v' : 't');
                        expected += attribute ? "<leaf a=\"" + plain + "\"></leaf>"
                                              : "<leaf>" + plain + "</leaf>";
                    }
        // An empty counted value and text at the unreadable page.
        int zero = 0;
        constUtf8 at = guard;
        ASSERT_EQ(cxwWriteElement(leaf, 1, &a, &at, &zero, guard, 0), CXW_SUCCESS);
        expected += "<leaf a=\"\"></leaf></r>";
        ASSERT_EQ(cxwEndElement(w), CXW_SUCCESS);
        ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
        std::string out;
        if (toMemory) {
            utf8 bytes = nullptr;
            size_t length = 0;
            ASSERT_EQ(cxwTakeDocument(w, &bytes, &length), CXW_SUCCESS);
            out.assign(reinterpret_cast<const char *>(bytes), length);
            cxwReleaseDocument(w, bytes);
        } else {
            std::rewind(f);
            char buf[4096];
            for (size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;)
                out.append(buf, got);
            std::fclose(f);
        }
        cxwDispose(w);
        EXPECT_EQ(out, expected) << (toMemory ? "memory" : "stream");
    }
    munmap(map, 2 * page);
}

} // namespace
