/* Calls of the C translation unit of the status test. */
#ifndef CXW_TESTS_ABI_STATUS_C_H
#define CXW_TESTS_ABI_STATUS_C_H

#include <stddef.h>

#include "cxw/cxw.h"

#ifdef __cplusplus
extern "C" {
#endif

/* sizeof(cxwStatus) as C sees it. */
size_t cStatusSize(void);
/* Starts a document on w through a sender written in C, starts an element
 * and adds text with every callback answering failWith; returns what C got
 * from cxwAddText and, through out, the bytes the sender took. */
cxwStatus cWriteElement(cxwWriter w, cxwStatus failWith, const char **out);
/* A refused declaration with its status read in C: 1 when nothing beyond the
 * cxwStatus object was written, the status through got. */
int cOutParameterIntact(cxwWriter w, cxwStatus *got);

#ifdef __cplusplus
}
#endif

#endif
