// What the canonicalizer's fuzz targets share: a fault's report and one run
// of the canonicalizer on bytes.
#ifndef CXW_FUZZ_CANONRUN_H
#define CXW_FUZZ_CANONRUN_H

#include <cstdio>
#include <cstdlib>
#include <string>

#include "canon.h"
#include "support/oracle.h"

namespace cxwfuzz {

// Reports a broken promise with the input that broke it, and stops.
[[noreturn]] inline void fault(const std::string &what, const std::string &input) {
    std::fprintf(stderr, "FAULT: %s\ninput: %s\n", what.c_str(), cxwtest::quoted(input).c_str());
    std::abort();
}

// Canonicalizes the bytes in (named "doc") into *out: whether the whole
// document was written, the reason in *error where not.
inline bool run(const std::string &in, const canon::Options &options, std::string *out,
                std::string *error) {
    std::FILE *f = in.empty() ? std::fopen("/dev/null", "rb")
                              : fmemopen(const_cast<char *>(in.data()), in.size(), "rb");
    char *buf = nullptr;
    size_t len = 0;
    std::FILE *o = open_memstream(&buf, &len);
    if (f == nullptr || o == nullptr) std::abort();
    bool ok = canon::canonicalize(f, "doc", o, options, error);
    std::fclose(o);
    std::fclose(f);
    out->assign(buf, len);
    std::free(buf);
    return ok;
}

} // namespace cxwfuzz

#endif
