#include "workloads.h"

#include <cstdlib>
#include <cstring>
#include <random>

#include <unistd.h>

namespace bench {

const char *const kAttrNames[8] = {"alpha", "bravo",   "charlie", "delta",
                                   "echo",  "foxtrot", "golf",    "hotel"};
const char *const kNsP = "urn:cxw-bench:p";
const char *const kNsQ = "urn:cxw-bench:q";
const char *const kNsR = "urn:cxw-bench:r";

const char *workloadName(Workload w) {
    switch (w) {
    case Workload::Conditions:
        return "conditions";
    case Workload::TextAscii:
        return "text_ascii";
    case Workload::TextUtf8:
        return "text_utf8";
    case Workload::Attributes:
        return "attributes";
    case Workload::Namespaces:
        return "namespaces";
    case Workload::SmallDocs:
        return "small_docs";
    case Workload::SmallDocsNewWriter:
        return "small_docs_new";
    }
    return "?";
}

namespace {

const size_t kTextBytes = 4u << 20;
const size_t kChunk = 64u << 10;

// Plain characters of the ASCII text: letters, digits, blanks, line feeds and
// punctuation that no writer escapes.
const char kPlain[] =
    "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 ,.;:!?()-+=/ \n";
const char kEscaped[] = "&<>";

// Cuts text into pieces of at most kChunk bytes, never inside a character.
std::vector<std::string> chunk(const std::string &text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = at + kChunk;
        if (end >= text.size()) {
            end = text.size();
        } else {
            while ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
                --end;
        }
        out.push_back(text.substr(at, end - at));
        at = end;
    }
    return out;
}

// One character in a hundred is one of & < >; the others come from `pick`.
template <typename Pick> std::string makeText(std::mt19937 &rng, Pick pick) {
    std::string s;
    s.reserve(kTextBytes + 8);
    unsigned n = 0;
    while (s.size() < kTextBytes) {
        if (++n % 100 == 0)
            s += kEscaped[rng() % 3];
        else
            pick(s);
    }
    // Trim to whole characters within the size.
    while (s.size() > kTextBytes)
        s.pop_back();
    while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80)
        s.pop_back();
    if (!s.empty() && static_cast<unsigned char>(s.back()) >= 0xC0) s.pop_back();
    return s;
}

Inputs build() {
    Inputs in;
    std::mt19937 rng(20261221);

    // (a) Names as the tools make them: plain concatenation of parts.
    in.conditionNames.reserve(200000);
    for (int st = 1; st <= 4; ++st)
        for (int la = 1; la <= 5; ++la)
            for (int mo = 1; mo <= 500; ++mo)
                for (int se = 1; se <= 20; ++se)
                    in.conditionNames.push_back("PXStation" + std::to_string(st) + "Layer" +
                                                std::to_string(la) + "Module" + std::to_string(mo) +
                                                "Sensor" + std::to_string(se));

    // (b) ASCII text.
    const size_t nPlain = sizeof kPlain - 1;
    in.asciiChunks = chunk(makeText(rng, [&](std::string &s) { s += kPlain[rng() % nPlain]; }));

    // (c) The same with Greek (2 bytes), CJK (3 bytes) and emoji (4 bytes)
    // mixed in: by characters about half ASCII, a fifth Greek, a fifth CJK and
    // a tenth emoji.
    static const char *const greek[] = {"α", "β", "γ", "δ", "ε", "λ", "μ", "π", "σ", "ω", "Ω", "Σ"};
    static const char *const cjk[] = {"漢", "字", "文", "書", "日", "本",
                                      "中", "国", "語", "東", "京", "水"};
    static const char *const emoji[] = {"😀", "🚀", "🎉", "🌍", "🔥", "💡", "🐍", "🍕"};
    in.utf8Chunks = chunk(makeText(rng, [&](std::string &s) {
        unsigned r = rng() % 10;
        if (r < 5)
            s += kPlain[rng() % nPlain];
        else if (r < 7)
            s += greek[rng() % 12];
        else if (r < 9)
            s += cjk[rng() % 12];
        else
            s += emoji[rng() % 8];
    }));

    // (d) Attribute values of 4 to 24 characters; one in eight holds a
    // character that attribute values escape (& < ").
    static const char kValueChars[] = "abcdefghijklmnopqrstuvwxyz0123456789 -_.:/";
    for (int i = 0; i < 1024; ++i) {
        std::string v;
        size_t len = 4 + rng() % 21;
        for (size_t k = 0; k < len; ++k)
            v += kValueChars[rng() % (sizeof kValueChars - 1)];
        if (i % 8 == 0) v[rng() % len] = "&<\""[rng() % 3];
        in.valuePool.push_back(v);
    }
    in.records.resize(50000);
    for (Record &r : in.records)
        for (auto &v : r.values)
            v = in.valuePool[rng() % in.valuePool.size()].c_str();

    // (e) 20,000 groups.
    for (int g = 0; g < 20000; ++g)
        in.groupIds.push_back("g" + std::to_string(g));
    // Item texts: values without quotation marks (which one peer escapes in
    // character data and the others do not).
    for (size_t i = 0; in.itemTexts.size() < 64; i += 37) {
        const std::string &v = in.valuePool[i % in.valuePool.size()];
        if (v.find('"') == std::string::npos) in.itemTexts.push_back(v);
    }
    return in;
}

} // namespace

const Inputs &inputs() {
    static const Inputs in = build();
    return in;
}

Sink Sink::openFile(const char *tag, size_t buffer) {
    Sink s;
    s.file = true;
    s.path = std::string("/dev/shm/cxw-bench-") + std::to_string(getpid()) + "-" + tag + ".xml";
    s.f = std::fopen(s.path.c_str(), "w+");
    if (!s.f) {
        std::perror(s.path.c_str());
        std::exit(2);
    }
    if (buffer) {
        s.buffer.resize(buffer);
        setvbuf(s.f, s.buffer.data(), _IOFBF, buffer);
    }
    return s;
}

Sink Sink::counter() {
    Sink s;
    s.file = false;
    return s;
}

void Sink::rewindFile() {
    if (f) {
        std::rewind(f);
        if (ftruncate(fileno(f), 0) != 0) std::perror("ftruncate");
    }
}

void Sink::close() {
    if (f) {
        std::fclose(f);
        std::remove(path.c_str());
        f = nullptr;
    }
    if (cookie) {
        std::fclose(cookie);
        cookie = nullptr;
    }
}

static ssize_t countWrite(void *c, const char *, size_t n) {
    static_cast<Sink *>(c)->count += n;
    return ssize_t(n);
}

FILE *Sink::countingStream() {
    if (!cookie) {
        cookie_io_functions_t io = {};
        io.write = countWrite;
        cookie = fopencookie(this, "w", io);
    }
    return cookie;
}

std::string readFile(const std::string &path) {
    std::string out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    std::fclose(f);
    return out;
}

} // namespace bench
