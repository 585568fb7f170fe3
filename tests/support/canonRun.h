// The canonicalizer run in-process on bytes, for the tests that link it
// (header only: the support library itself does not link the canonicalizer).
#ifndef CXW_TESTS_SUPPORT_CANONRUN_H
#define CXW_TESTS_SUPPORT_CANONRUN_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "canon.h"

namespace cxwtest {

struct Canon {
    bool ok = false;
    std::string out, error;
};

// Canonicalizes bytes, named "doc" in messages, with the options given.
inline Canon canonicalizeBytes(const std::string &bytes, const canon::Options &options) {
    Canon r;
    std::FILE *in = std::tmpfile();
    char *buf = nullptr;
    size_t len = 0;
    std::FILE *out = open_memstream(&buf, &len);
    if (in == nullptr || out == nullptr) {
        ADD_FAILURE() << "no temporary streams";
        return r;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), in);
    std::rewind(in);
    r.ok = canon::canonicalize(in, "doc", out, options, &r.error);
    std::fclose(out);
    std::fclose(in);
    r.out.assign(buf, len);
    std::free(buf);
    return r;
}

// A file's bytes.
inline std::string readFile(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Calls f(path, bytes) for every regular file under /usr/share that keep(path)
// takes, each once (not through its links).
template <class Keep, class F> void forEachInstalledFile(Keep keep, F f) {
    namespace fs = std::filesystem;
    for (auto it = fs::recursive_directory_iterator("/usr/share",
                                                    fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::path &p = it->path();
        if (it->is_symlink() || !it->is_regular_file() || !keep(p)) continue;
        f(p, readFile(p));
    }
}

} // namespace cxwtest

#endif
