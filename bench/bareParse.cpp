// cxw_bare_parse [FILE | -]: the parse alone, the floor of cxwcanon's cost.
// The same parser as cxwcanon's, set up the same way (namespace triplets,
// parameter entities, the amplification limits), fed by the same read loop
// (canon::Input: the encoding found and transcoded, the reads that grow),
// with a handler for each event cxwcanon handles that does nothing.  Writes
// nothing; exit status 0 when the document parses, 1 otherwise.
#include <expat.h>

#include <cstdio>
#include <cstring>

#include "input.h"

namespace {

void XMLCALL onStart(void *, const XML_Char *, const XML_Char **) {}
void XMLCALL onEnd(void *, const XML_Char *) {}
void XMLCALL onText(void *, const XML_Char *, int) {}
void XMLCALL onComment(void *, const XML_Char *) {}
void XMLCALL onPI(void *, const XML_Char *, const XML_Char *) {}
void XMLCALL onNamespace(void *, const XML_Char *, const XML_Char *) {}
void XMLCALL onXmlDecl(void *, const XML_Char *, const XML_Char *, int) {}
void XMLCALL onDoctypeStart(void *, const XML_Char *, const XML_Char *, const XML_Char *, int) {}
void XMLCALL onDoctypeEnd(void *) {}
void XMLCALL onEntityDecl(void *, const XML_Char *, int, const XML_Char *, int, const XML_Char *,
                          const XML_Char *, const XML_Char *, const XML_Char *) {}
void XMLCALL onSkipped(void *, const XML_Char *, int) {}
int XMLCALL onExternal(XML_Parser, const XML_Char *context, const XML_Char *, const XML_Char *,
                       const XML_Char *) {
    return context == nullptr ? XML_STATUS_OK : XML_STATUS_ERROR;
}

} // namespace

int main(int argc, char **argv) {
    std::FILE *in = stdin;
    if (argc > 1 && std::strcmp(argv[1], "-") != 0 && (in = std::fopen(argv[1], "rb")) == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    XML_Parser p = XML_ParserCreateNS(nullptr, '\x01');
    if (p == nullptr) return 1;
    XML_SetReturnNSTriplet(p, 1);
    XML_SetNamespaceDeclHandler(p, onNamespace, nullptr);
    XML_SetElementHandler(p, onStart, onEnd);
    XML_SetCharacterDataHandler(p, onText);
    XML_SetCommentHandler(p, onComment);
    XML_SetProcessingInstructionHandler(p, onPI);
    XML_SetXmlDeclHandler(p, onXmlDecl);
    XML_SetDoctypeDeclHandler(p, onDoctypeStart, onDoctypeEnd);
    XML_SetEntityDeclHandler(p, onEntityDecl);
    XML_SetSkippedEntityHandler(p, onSkipped);
    XML_SetExternalEntityRefHandler(p, onExternal);
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_ALWAYS);
#ifdef CXW_EXPAT_HAS_AMPLIFICATION_LIMITS
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(p, 100.0f);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(p, 8u << 20);
#endif
    canon::Input input(in, p);
    canon::Input::Status st;
    while ((st = input.next()) == canon::Input::Status::More) {
    }
    int status = st == canon::Input::Status::Done ? 0 : 1;
    if (status != 0)
        std::fprintf(stderr, "cxw_bare_parse: %lu:%lu: %s\n", XML_GetErrorLineNumber(p),
                     XML_GetErrorColumnNumber(p) + 1, XML_ErrorString(XML_GetErrorCode(p)));
    XML_ParserFree(p);
    return status;
}
