// The pass of character data 32 bytes at a time, compiled for processors
// with AVX2 and called only where the processor has it (kTextAvx2,
// escape.cpp).  Nothing of the writer is included but the chunk tests, so
// that no function shared with the other sources is compiled here for AVX2.
#if defined(__x86_64__) && defined(__GNUC__)
#include "cxw/textChunks.h"

#include <immintrin.h>

namespace cxw_internal {

namespace {

struct Avx2Bytes {
    using vec = __m256i;
    static vec load(constUtf8 p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    }
    static vec set(int b) { return _mm256_set1_epi8(char(b)); }
    static vec eq(vec a, vec b) { return _mm256_cmpeq_epi8(a, b); }
    static vec is(vec a, int b) { return _mm256_cmpeq_epi8(a, set(b)); }
    static vec below(vec a, int b) { return _mm256_cmpgt_epi8(set(b), a); }
    static vec subs(vec a, int b) { return _mm256_subs_epu8(a, set(b)); }
    static vec maxv(vec a, int b) { return _mm256_max_epu8(a, set(b)); }
    static vec minv(vec a, int b) { return _mm256_min_epu8(a, set(b)); }
    static vec orv(vec a, vec b) { return _mm256_or_si256(a, b); }
    static vec andv(vec a, vec b) { return _mm256_and_si256(a, b); }
    static vec andnot(vec a, vec b) { return _mm256_andnot_si256(a, b); }
    static uint32_t mask(vec a) { return uint32_t(_mm256_movemask_epi8(a)); }
};

using Chunks = TextChunks<Avx2Bytes>;

} // namespace

uint32_t textChunkStops32(constUtf8 p) {
    return Chunks::asciiStops(p);
}

constUtf8 passTextChunks32(constUtf8 q, constUtf8 end, constUtf8 *stops, int *n, bool *whole,
                           bool *broke) {
    *broke = false;
    for (; end - q >= 32; q += 32) {
        uint32_t s, high = Avx2Bytes::mask(Avx2Bytes::load(q));
        if (!high && *whole) {
            s = Chunks::asciiStops(q);
        } else if (Chunks::breaks(q, &s, &high)) {
            *broke = true;
            return q;
        }
        *whole = !(high >> 31);
        for (; s; s &= s - 1)
            stops[(*n)++] = q + __builtin_ctz(s);
        if (*n > 32) return q + 32;
    }
    return q;
}

} // namespace cxw_internal
#endif
