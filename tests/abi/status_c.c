/* The C side of the status test, compiled with -fshort-enums: a sender whose
 * callbacks are C functions, and calls whose results and out-parameters C
 * reads.  The status type must mean the same here as in the library. */
#include <string.h>

#include "cxw/cxw.h"

#include "abi/status_c.h"

size_t cStatusSize(void) {
    return sizeof(cxwStatus);
}

static cxwStatus cFailWith;
static char cOut[256];
static size_t cUsed;

static cxwStatus cSend(void *userData, constUtf8 text) {
    size_t n = strlen((const char *)text);
    (void)userData;
    if (cFailWith != CXW_SUCCESS) return cFailWith;
    if (cUsed + n < sizeof cOut) {
        memcpy(cOut + cUsed, text, n);
        cUsed += n;
    }
    return CXW_SUCCESS;
}

static cxwStatus cSendBounded(void *userData, constUtf8 start, constUtf8 end) {
    size_t n = (size_t)(end - start);
    (void)userData;
    if (cFailWith != CXW_SUCCESS) return cFailWith;
    if (cUsed + n < sizeof cOut) {
        memcpy(cOut + cUsed, start, n);
        cUsed += n;
    }
    return CXW_SUCCESS;
}

static cxwStatus cFlush(void *userData) {
    (void)userData;
    return cFailWith;
}

static cxwSender cSender = {cSend, cSendBounded, cFlush};

cxwStatus cWriteElement(cxwWriter w, cxwStatus failWith, const char **out) {
    cxwStatus st;
    cFailWith = CXW_SUCCESS;
    cUsed = 0;
    st = cxwStartDocSender(w, &cSender);
    if (st != CXW_SUCCESS) return st;
    st = cxwStartElementLiteral(w, NULL, (constUtf8) "e");
    if (st != CXW_SUCCESS) return st;
    cFailWith = failWith;
    st = cxwAddText(w, (constUtf8) "t");
    cOut[cUsed] = 0;
    *out = cOut;
    return st;
}

int cOutParameterIntact(cxwWriter w, cxwStatus *got) {
    /* The library stores a whole cxwStatus through the pointer, no more. */
    struct {
        cxwStatus st;
        unsigned char guard[8];
    } s;
    memset(&s, 0xA5, sizeof s);
    if (cxwDeclareElement(w, NULL, (constUtf8) "not a name", &s.st) != NULL) return 0;
    *got = s.st;
    for (size_t i = 0; i < sizeof s.guard; ++i)
        if (s.guard[i] != 0xA5) return 0;
    return 1;
}
