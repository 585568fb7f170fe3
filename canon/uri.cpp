/*
 * Joins two URI references as text: both are split into components, each component of the result
 * is taken from the reference or the base, and the pieces are put together again. Paths that come
 * from the reference are merged with the base where relative and then cleared of dot segments.
 * Nothing is rejected, as text that fits no other component ends up in the path.
 */
#include "uri.h"

#include <vector>

namespace canon {

namespace {

// The flags tell an absent component from an empty one: "a?" has a query of no characters and
// keeps its question mark when written back.
struct Reference {
    bool hasScheme = false, hasAuthority = false, hasQuery = false, hasFragment = false;
    std::string scheme, authority, path, query, fragment;
};

Reference parse(const std::string &s) {
    Reference r;
    size_t at = 0;
    // A scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
    size_t colon = s.find_first_of(":/?#");
    // The colon must come before any slash, question mark or hash, so "a/b:c" has no scheme and is
    // all path.
    if (colon != std::string::npos && s[colon] == ':' && colon > 0 &&
        ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'))) {
        bool ok = true;
        for (size_t i = 1; i < colon && ok; ++i) {
            char c = s[i];
            ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '+' || c == '-' || c == '.';
        }
        if (ok) {
            r.hasScheme = true;
            r.scheme = s.substr(0, colon);
            at = colon + 1;
        }
    }
    if (s.compare(at, 2, "//") == 0) {
        size_t end = s.find_first_of("/?#", at + 2);
        if (end == std::string::npos) end = s.size();
        r.hasAuthority = true;
        r.authority = s.substr(at + 2, end - at - 2);
        at = end;
    }
    size_t end = s.find_first_of("?#", at);
    if (end == std::string::npos) end = s.size();
    r.path = s.substr(at, end - at);
    at = end;
    if (at < s.size() && s[at] == '?') {
        // Only a hash ends the query, and later question marks belong to it.
        end = s.find('#', at);
        if (end == std::string::npos) end = s.size();
        r.hasQuery = true;
        r.query = s.substr(at + 1, end - at - 1);
        at = end;
    }
    if (at < s.size() && s[at] == '#') {
        r.hasFragment = true;
        r.fragment = s.substr(at + 1);
    }
    return r;
}

// RFC 3986's remove_dot_segments, except that in a relative path a ".."
// with no segment before it to remove stays, as Canonical XML 1.1 asks (a
// last one as "..", without the "/" that a removed segment leaves).
std::string removeDots(const std::string &path) {
    // The leading slash is not a segment; it is left out of the split and put back at the end.
    bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::string> in, out;
    size_t at = absolute ? 1 : 0;
    if (path.empty()) return path;
    for (;;) {
        size_t slash = path.find('/', at);
        // Empty segments are kept: "a//b" gives "a", "" and "b", and "a/" ends in an empty segment
        // that restores its slash.
        in.push_back(path.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    for (size_t i = 0; i < in.size(); ++i) {
        bool last = i + 1 == in.size();
        if (in[i] == ".") {
            // A last "." leaves an empty segment, so "a/." becomes "a/".
            if (last) out.push_back("");
        } else if (in[i] == "..") {
            bool kept = false;
            // A ".." already kept cannot be removed by the next one, so "../.." stays whole. In an
            // absolute path a surplus ".." is dropped: "/.." becomes "/".
            if (!out.empty() && out.back() != "..")
                out.pop_back();
            else if ((kept = !absolute))
                out.push_back("..");
            // The removed segment leaves its slash: "/a/b/.." becomes "/a/".
            if (last && !kept) out.push_back("");
        } else {
            out.push_back(in[i]);
        }
    }
    std::string r = absolute ? "/" : "";
    for (size_t i = 0; i < out.size(); ++i)
        r += (i ? "/" : "") + out[i];
    return r;
}

std::string merge(const Reference &base, const std::string &path) {
    if (base.hasAuthority && base.path.empty()) return "/" + path;
    size_t slash = base.path.rfind('/');
    size_t last = slash == std::string::npos ? 0 : slash + 1;
    // A base whose last segment is "." or ".." names a directory, as a
    // relative xml:base such as ".." does: the reference goes inside it
    // (".." then "x" is "../x", not "x").
    if (base.path.compare(last, std::string::npos, ".") == 0 ||
        base.path.compare(last, std::string::npos, "..") == 0)
        return base.path + "/" + path;
    // The base's last segment is replaced: "a/b" and "x" give "a/x". Without any slash in the
    // base, nothing of it remains.
    return base.path.substr(0, last) + path;
}

} // namespace

std::string joinReferences(const std::string &baseText, const std::string &refText) {
    Reference base = parse(baseText), ref = parse(refText), t;
    if (ref.hasScheme) {
        t = ref;
        t.path = removeDots(ref.path);
    } else {
        if (ref.hasAuthority) {
            t.hasAuthority = true;
            t.authority = ref.authority;
            t.path = removeDots(ref.path);
            t.hasQuery = ref.hasQuery;
            t.query = ref.query;
        } else {
            if (ref.path.empty()) {
                // With no path in the reference the base's path is taken as it stands, and its
                // query too unless the reference has one: "a?q" and "#f" give "a?q#f".
                t.path = base.path;
                t.hasQuery = ref.hasQuery || base.hasQuery;
                t.query = ref.hasQuery ? ref.query : base.query;
            } else {
                t.path = removeDots(ref.path[0] == '/' ? ref.path : merge(base, ref.path));
                t.hasQuery = ref.hasQuery;
                t.query = ref.query;
            }
            t.hasAuthority = base.hasAuthority;
            t.authority = base.authority;
        }
        t.hasScheme = base.hasScheme;
        t.scheme = base.scheme;
    }
    // A fragment of the base is never carried over: "a#x" and "b" give "b".
    t.hasFragment = ref.hasFragment;
    t.fragment = ref.fragment;
    std::string r;
    if (t.hasScheme) r += t.scheme + ":";
    if (t.hasAuthority) r += "//" + t.authority;
    r += t.path;
    if (t.hasQuery) r += "?" + t.query;
    if (t.hasFragment) r += "#" + t.fragment;
    return r;
}

} // namespace canon
