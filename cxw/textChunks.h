// Internal: the chunk tests of character data, written once for a vector of
// any width.  V gives the vector type and the byte operations on it (see
// Sse2Bytes in escape.h); this header uses nothing else of the writer, so
// that a source compiled for wider vectors can include it alone.
#ifndef CXW_TEXT_CHUNKS_H
#define CXW_TEXT_CHUNKS_H

#include "cxw/cxw.h"

#include <stdint.h>

namespace cxw_internal {

template <typename V> struct TextChunks {
    using vec = typename V::vec;

    // The bytes of the chunk at p that stop a run of plain ASCII (controls
    // but TAB and LF, & < >, and bytes from 0x80 on, as signed bytes below
    // 0x20), exactly, one bit per byte.
    static uint32_t asciiStops(constUtf8 p) {
        vec x = V::load(p);
        vec m = V::andnot(V::orv(V::is(x, '\t'), V::is(x, '\n')), V::below(x, 0x20));
        m = V::orv(m, V::is(x, '&'));
        // < and > differ in one bit.
        return V::mask(V::orv(m, V::is(V::orv(x, V::set(2)), '>')));
    }

    // The chunk at q in a run of characters, the three bytes before q
    // readable and, where they belong to the run, passed already.  Returns,
    // one bit per byte, where the run breaks: a byte out of place in UTF-8
    // (a continuation byte where none is due or none where one is, a byte
    // that begins no character, a second byte that makes an overlong form,
    // a surrogate or a code point past U+10FFFF) or the last byte of U+FFFE
    // or U+FFFF.  *stops gets the ASCII bytes that stop character data,
    // *high the bytes from 0x80 on.  A character cut by the end of the chunk
    // is judged with the next chunk.
    static uint32_t breaks(constUtf8 q, uint32_t *stops, uint32_t *high) {
        vec x = V::load(q), p1 = V::load(q - 1), p2 = V::load(q - 2), p3 = V::load(q - 3);
        // A continuation byte is due one byte after a lead byte (from C0),
        // two after one from E0 and three after one from F0.
        vec due = V::orv(V::orv(V::subs(p1, 0xBF), V::subs(p2, 0xDF)), V::subs(p3, 0xEF));
        vec cont = V::below(x, 0xC0); // 80..BF: the signed bytes below -64
        vec bad = V::eq(V::is(due, 0), cont);
        // C0 and C1 (overlong forms only) and F5..FF begin no character.
        bad = V::orv(bad, V::is(V::andv(x, V::set(0xFE)), 0xC0));
        bad = V::orv(bad, V::eq(V::maxv(x, 0xF5), x));
        // Second bytes: from A0 after E0 and from 90 after F0 (else
        // overlong), below A0 after ED (else a surrogate), below 90 after F4
        // (else past U+10FFFF).
        vec belowA0 = V::below(x, 0xA0), below90 = V::below(x, 0x90);
        bad = V::orv(bad, V::andv(V::is(p1, 0xE0), belowA0));
        bad = V::orv(bad, V::andnot(belowA0, V::is(p1, 0xED)));
        bad = V::orv(bad, V::andv(V::is(p1, 0xF0), below90));
        bad = V::orv(bad, V::andnot(below90, V::is(p1, 0xF4)));
        // U+FFFE and U+FFFF: EF BF BE and EF BF BF.
        bad = V::orv(bad, V::andv(V::andv(V::is(p2, 0xEF), V::is(p1, 0xBF)),
                                  V::is(V::orv(x, V::set(1)), 0xBF)));
        // The ASCII stops: bytes to 0x1F but TAB and LF, & < >.
        vec s = V::eq(V::minv(x, 0x1F), x);
        s = V::andnot(V::orv(V::is(x, '\t'), V::is(x, '\n')), s);
        s = V::orv(s, V::is(x, '&'));
        s = V::orv(s, V::is(V::orv(x, V::set(2)), '>'));
        *stops = V::mask(s);
        *high = V::mask(x);
        return V::mask(bad);
    }
};

} // namespace cxw_internal

#endif
