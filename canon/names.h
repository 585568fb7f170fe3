// Tables of the names the document uses, each kept once: namespace names,
// element and attribute names, keyed by the strings expat reports.
#ifndef CXW_CANON_NAMES_H
#define CXW_CANON_NAMES_H

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace canon {

// Separates namespace name, local name and prefix in the names expat
// reports; U+0001 is no XML character, so no name or namespace name holds it.
constexpr char kSep = '\x01';

// The qualified name the document wrote, of a name as expat reports it
// ("uri SEP local [SEP prefix]", or "local"): "prefix:local" or "local".
inline void qualifiedName(const char *name, std::string *out) {
    const char *sep = std::strchr(name, kSep);
    if (sep == nullptr) {
        out->assign(name);
        return;
    }
    const char *local = sep + 1, *end = std::strchr(local, kSep);
    if (end == nullptr) {
        out->assign(local);
        return;
    }
    out->assign(end + 1);
    *out += ':';
    out->append(local, static_cast<size_t>(end - local));
}

// Entries by name, each name added once.  The keys are views of the strings
// the table keeps, so an entry's address and its name's copy stay put.
template <class H> class NameTable {
  public:
    H *find(std::string_view name) {
        auto it = map_.find(name);
        return it == map_.end() ? nullptr : &it->second;
    }
    // An attribute name as expat reports it: the same name mostly comes at
    // the same place (a name in no namespace always does), so a small table
    // by that place, checked against the name, finds most of them without
    // hashing them.  (Element names move with the open tags: no gain.)
    H *find(const char *name) {
        if (H *h = recent(name)) return h;
        Recent &r = recentSlot(name);
        auto it = map_.find(std::string_view(name));
        if (it == map_.end()) return nullptr;
        r = {name, it->first.data(), &it->second};
        return &it->second;
    }
    // The entry of the name found last at that place, if it is the name;
    // else null.
    H *recent(const char *name) {
        Recent &r = recentSlot(name);
        return r.at == name && std::strcmp(r.key, name) == 0 ? r.entry : nullptr;
    }
    // The entry added; *copy, when given, is the table's copy of the name.
    H *add(std::string_view name, H h, const char **copy = nullptr) {
        keys_.emplace_back(name);
        if (copy != nullptr) *copy = keys_.back().c_str();
        return &map_.emplace(keys_.back(), h).first->second;
    }

  private:
    struct Recent;
    // (Names a few bytes apart, as a parser keeps them, get other slots.)
    Recent &recentSlot(const char *name) {
        return recent_[(uint64_t(reinterpret_cast<uintptr_t>(name)) * 0x9e3779b97f4a7c15u) >>
                       (64 - kRecentBits)];
    }
    static constexpr int kRecentBits = 6;
    static constexpr size_t kRecent = size_t(1) << kRecentBits;
    struct Recent {
        const char *at = nullptr, *key = nullptr;
        H *entry = nullptr;
    };
    std::deque<std::string> keys_;
    std::unordered_map<std::string_view, H> map_;
    Recent recent_[kRecent];
};

} // namespace canon

#endif
