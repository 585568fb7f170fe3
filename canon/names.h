// Tables of the names the document uses, each kept once: namespace names,
// element and attribute names, keyed by the strings expat reports.
#ifndef CXW_CANON_NAMES_H
#define CXW_CANON_NAMES_H

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace canon {

// Separates namespace name, local name and prefix in the names expat
// reports; U+0001 is no XML character, so no name or namespace name holds it.
constexpr char kSep = '\x01';

// Entries by name, each name added once.  The keys are views of the strings
// the table keeps, so an entry's address and its name's copy stay put.
template <class H> class NameTable {
  public:
    H *find(std::string_view name) {
        auto it = map_.find(name);
        return it == map_.end() ? nullptr : &it->second;
    }
    // The entry added; *copy, when given, is the table's copy of the name.
    H *add(std::string_view name, H h, const char **copy = nullptr) {
        keys_.emplace_back(name);
        if (copy != nullptr) *copy = keys_.back().c_str();
        return &map_.emplace(keys_.back(), h).first->second;
    }

  private:
    std::deque<std::string> keys_;
    std::unordered_map<std::string_view, H> map_;
};

} // namespace canon

#endif
