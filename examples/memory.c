/* Writes an alignment condition document into memory, with an XML
 * declaration, a document type declaration and indentation, then prints it.
 * The writer indents only the element types marked element-only (ZEDA,
 * condition), so the text of each paramVector stays exactly as given.
 * Build: cc memory.c $(pkg-config --cflags --libs cxw) */
#include <cxw/cxw.h>
#include <stdio.h>

#define U(s) ((constUtf8)(s))

static const char *const kNames[] = {"/dd/Structure/PX/Station1", "/dd/Structure/PX/Station2"};
static const char *const kVectors[] = {"dPosXYZ", "dRotXYZ"};

int main(void) {
    cxwStatus st;
    cxwWriter w = cxwNew(NULL, NULL, NULL);
    if (!w) return 1;

    cxwElement zeda = cxwDeclareElement(w, NULL, U("ZEDA"), &st);
    cxwElement condition = cxwDeclareElement(w, NULL, U("condition"), &st);
    cxwElement paramVector = cxwDeclareElement(w, NULL, U("paramVector"), &st);
    cxwAttribute classID = cxwDeclareAttribute(w, NULL, U("classID"), &st);
    cxwAttribute name = cxwDeclareAttribute(w, NULL, U("name"), &st);
    cxwAttribute type = cxwDeclareAttribute(w, NULL, U("type"), &st);
    if (!zeda || !condition || !paramVector || !classID || !name || !type) {
        fprintf(stderr, "memory: %s: %s\n", cxwLastErrorMessage(w), cxwLastErrorDetail(w));
        return 1;
    }
    /* Two spaces per level, inside ZEDA and condition only. */
    cxwSetIndent(w, U("  "));
    cxwSetElementOnly(zeda, 1);
    cxwSetElementOnly(condition, 1);

    cxwStartDocMemory(w);
    cxwXmlDeclaration(w, 0);
    cxwDocumentType(w, U("ZEDA"), NULL, U("zeda.dtd"));
    cxwStartElement(zeda);
    for (int i = 0; i < 2; ++i) {
        cxwStartElement(condition);
        cxwAddAttribute(name, U(kNames[i]));
        cxwAddAttribute(classID, U("6"));
        for (int v = 0; v < 2; ++v) {
            cxwStartElement(paramVector);
            cxwAddAttribute(name, U(kVectors[v]));
            cxwAddAttribute(type, U("double"));
            cxwAddText(w, U("0 0 0"));
            cxwEndElement(w);
        }
        cxwEndElement(w);
    }
    cxwEndElement(w);
    st = cxwEndDocument(w);

    /* The document is ours now: print it, then release it. */
    utf8 doc;
    size_t length;
    if (st == CXW_SUCCESS) st = cxwTakeDocument(w, &doc, &length);
    if (st != CXW_SUCCESS) {
        fprintf(stderr, "memory: %s: %s\n", cxwLastErrorMessage(w), cxwLastErrorDetail(w));
        cxwDispose(w);
        return 1;
    }
    fwrite(doc, 1, length, stdout);
    putchar('\n');
    cxwReleaseDocument(w, doc);
    cxwDispose(w);
    return 0;
}
