/*
 * Reads one document through expat and replays its events into the canonical output. The read loop
 * feeds the parser, whose static callbacks recover the Reader from the user data and pass each
 * event on. For an element, the namespace context takes the declarations, the subset decides
 * whether the tag is written, and only then does the output see it. The first failure is kept in
 * run_, which the loop and the element events test before they go on.
 */
#include "reader.h"

#include <cerrno>
#include <cstring>

#include "input.h"

namespace canon {

void Reader::namespaceDecl(const char *prefix, const char *uri) {
    // Expat may still deliver a few events after XML_StopParser, such as the end of an empty
    // element, so a failed run has to be tested here as well.
    if (run_.failed()) return;
    // Expat passes a null uri where a default namespace is undone (xmlns=""), and that is let
    // through to the context.
    if (uri != nullptr && !hasScheme(uri))
        return run_.fail("relative namespace name " + quote(uri) +
                         ": canonical XML has no form for it");
    // Expat reports an element's declarations before its start tag, so they reach the context
    // ahead of the enterElement call in startElement.
    context_.declare(prefix, uri);
}

void Reader::startElement(const char *name, const char **atts) {
    if (run_.failed()) return;
    if (dtd_.startTagNeedsCheck()) dtd_.checkStartTag(name, atts);
    // The check of the start tag can itself fail the run, hence the second test.
    if (run_.failed()) return;
    // Counted before the test, so an element at level kMaxDepth still passes and the next one
    // inside it fails.
    if (++depth_ > kMaxDepth)
        return run_.fail("elements nested deeper than " + std::to_string(kMaxDepth) + " levels");
    // The subset is not told of elements on this path, so its depth stays 0. endElement must take
    // the same branch, which holds because plain_ is const.
    if (plain_) {
        context_.enterElement();
        output_.startElement(name, atts, false);
        context_.startTagDone();
        return;
    }
    bool written = subset_.startElement(name, atts);
    // A second element with the ID asked for fails the run inside the call above.
    if (run_.failed()) return;
    // Asked after subset_.startElement, because the subset clears its mark of a just found root at
    // each start and end tag.
    bool root = subset_.atRoot();
    context_.enterElement();
    // The form follows elements that are not written too, and does so before the output, which
    // holds a reference to it.
    if (form_.following()) form_.startElement(atts, root);
    if (written) output_.startElement(name, atts, root);
    context_.startTagDone();
}

void Reader::endElement() {
    if (run_.failed()) return;
    --depth_;
    if (plain_) {
        output_.endElement();
        context_.endElement();
        return;
    }
    // The subset answers with the visibility from before it leaves the element, so the subtree's
    // root still gets its end tag. Output, form and context are left in the reverse of the order
    // in which startElement entered them.
    if (subset_.endElement()) output_.endElement();
    if (form_.following()) form_.endElement();
    context_.endElement();
}

void XMLCALL Reader::onNamespace(void *ud, const XML_Char *prefix, const XML_Char *uri) {
    self(ud).namespaceDecl(prefix, uri);
}
void XMLCALL Reader::onStart(void *ud, const XML_Char *name, const XML_Char **atts) {
    self(ud).startElement(name, atts);
}
void XMLCALL Reader::onEnd(void *ud, const XML_Char *) {
    self(ud).endElement();
}
void XMLCALL Reader::onText(void *ud, const XML_Char *s, int len) {
    self(ud).text(s, len);
}
void XMLCALL Reader::onComment(void *ud, const XML_Char *data) {
    self(ud).comment(data);
}
void XMLCALL Reader::onPI(void *ud, const XML_Char *target, const XML_Char *data) {
    self(ud).pi(target, data);
}
void XMLCALL Reader::onXmlDecl(void *ud, const XML_Char *version, const XML_Char *,
                               int standalone) {
    self(ud).dtd_.xmlDecl(version, standalone);
}
void XMLCALL Reader::onDoctypeStart(void *ud, const XML_Char *, const XML_Char *sysid,
                                    const XML_Char *, int) {
    self(ud).dtd_.doctypeStart(sysid);
}
void XMLCALL Reader::onDoctypeEnd(void *ud) {
    self(ud).dtd_.doctypeEnd();
}
void XMLCALL Reader::onEntityDecl(void *ud, const XML_Char *name, int isParameter,
                                  const XML_Char *value, int length, const XML_Char *,
                                  const XML_Char *, const XML_Char *, const XML_Char *) {
    self(ud).dtd_.entityDecl(name, isParameter != 0, value, length);
}
void XMLCALL Reader::onAttlistDecl(void *ud, const XML_Char *element, const XML_Char *attribute,
                                   const XML_Char *type, const XML_Char *dflt, int) {
    // The subset hears of an attribute only when the DTD accepts its declaration.
    if (self(ud).dtd_.attributeDecl(element, attribute, dflt))
        self(ud).subset_.attributeDeclared(element, attribute, type);
}
void XMLCALL Reader::onSkipped(void *ud, const XML_Char *name, int isParameter) {
    self(ud).dtd_.skipped(name, isParameter != 0);
}
int XMLCALL Reader::onExternal(XML_Parser p, const XML_Char *context, const XML_Char *,
                               const XML_Char *systemId, const XML_Char *) {
    // Expat hands this callback the parser instead of the user data. An error status here makes
    // the parse itself fail.
    return self(XML_GetUserData(p)).dtd_.external(context, systemId) ? XML_STATUS_OK
                                                                     : XML_STATUS_ERROR;
}

bool Reader::setUp() {
    parser_ = XML_ParserCreateNS(nullptr, kSep);
    if (parser_ == nullptr) return false;
    // From here on a failure can stop the parser and name its place in the input.
    run_.setParser(parser_);
    XML_SetUserData(parser_, this);
    // Names then carry their prefix as a third part, so p:a with p bound to urn:x arrives as
    // urn:x, a and p joined by kSep.
    XML_SetReturnNSTriplet(parser_, 1);
    // No handler for the end of a declaration is needed, since context_.endElement is called at
    // each end tag.
    XML_SetNamespaceDeclHandler(parser_, onNamespace, nullptr);
    XML_SetElementHandler(parser_, onStart, onEnd);
    XML_SetCharacterDataHandler(parser_, onText);
    XML_SetCommentHandler(parser_, onComment);
    XML_SetProcessingInstructionHandler(parser_, onPI);
    XML_SetXmlDeclHandler(parser_, onXmlDecl);
    XML_SetDoctypeDeclHandler(parser_, onDoctypeStart, onDoctypeEnd);
    XML_SetEntityDeclHandler(parser_, onEntityDecl);
    XML_SetAttlistDeclHandler(parser_, onAttlistDecl);
    XML_SetSkippedEntityHandler(parser_, onSkipped);
    XML_SetExternalEntityRefHandler(parser_, onExternal);
    // Parameter entities are included; the external subset and external
    // parameter entities go to onExternal, which reads nothing, so that the
    // parser processes no declaration after them (standalone documents
    // excepted), as XML asks of a processor that does not read them.
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_ALWAYS);
#ifdef CXW_EXPAT_HAS_AMPLIFICATION_LIMITS
    // expat's own defaults, stated: expansion beyond 8 MiB may be at most 100
    // times the input.
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser_, 100.0f);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser_, 8u << 20);
#endif
    return true;
}

bool Reader::read(std::FILE *in) {
    if (!setUp()) {
        // There is no parser to ask for a line and column, so the whole message is given.
        run_.failWith(run_.name() + ": " + cxwGetErrorMessage(nullptr, CXW_ALLOC_FAILED));
        return false;
    }
    if (!output_.startDocument()) return false;
    Input input(in, parser_);
    // The Input lives on this stack frame, so the DTD's pointer to it is good only until read
    // returns.
    dtd_.setInput(&input);
    for (Input::Status st = Input::Status::More; st == Input::Status::More && !run_.failed();) {
        st = input.next();
        switch (st) {
        case Input::Status::More:
        case Input::Status::Done:
            break;
        case Input::Status::NoMemory:
            run_.fail(cxwGetErrorMessage(nullptr, CXW_ALLOC_FAILED));
            break;
        case Input::Status::ReadFailed:
            // A read can fail with errno still 0, and EIO then stands in for it.
            run_.failWith(run_.name() + ": " + std::strerror(errno ? errno : EIO));
            break;
        case Input::Status::BadBytes:
            run_.fail("not well-formed (invalid token)");
            break;
        case Input::Status::ParseFailed:
            // When a handler has stopped the parser, the parse error is only the echo of that
            // stop, and the recorded reason is kept. Expat counts columns from 0, hence the 1
            // added.
            if (!run_.failed())
                run_.failWith(run_.name() + ":" + std::to_string(XML_GetErrorLineNumber(parser_)) +
                              ":" + std::to_string(XML_GetErrorColumnNumber(parser_) + 1) + ": " +
                              XML_ErrorString(XML_GetErrorCode(parser_)));
            break;
        }
    }
    // Each step may fail the run, so it is tested anew each time: a missing ID keeps the document
    // from being ended, and a failure in ending it still leads to the flush.
    if (!run_.failed()) subset_.endDocument();
    if (!run_.failed()) output_.endDocument();
    if (run_.failed()) output_.flushAfterFault();
    return !run_.failed();
}

} // namespace canon
