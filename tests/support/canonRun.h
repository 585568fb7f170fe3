// The canonicalizer run in-process on bytes, for the tests that link it
// (header only: the support library itself does not link the canonicalizer).
#ifndef CXW_TESTS_SUPPORT_CANONRUN_H
#define CXW_TESTS_SUPPORT_CANONRUN_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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

} // namespace cxwtest

#endif
