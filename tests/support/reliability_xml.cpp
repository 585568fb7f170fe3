/*
 * Feeds the bytes to a libxml2 push parser as one chunk not marked as the last, while a structured
 * error handler appends what it reports to the returned string.
 */
#include "support/reliability_xml.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

namespace cxwtest {

namespace {

extern "C" void collectPartialError(void *ctx, xmlErrorPtr e) {
    // The two namespace URI codes are dropped at whatever level they come, as they concern the
    // URI's form, not well-formedness.
    if (e == nullptr || e->level == XML_ERR_WARNING || e->code == XML_WAR_NS_URI ||
        e->code == XML_WAR_NS_URI_RELATIVE)
        return;
    auto *out = static_cast<std::string *>(ctx);
    std::string msg = e->message ? e->message : "(no message)";
    while (!msg.empty() && msg.back() == '\n')
        msg.pop_back();
    *out +=
        "error " + std::to_string(e->code) + " line " + std::to_string(e->line) + ": " + msg + "\n";
}

} // namespace

std::string partialDocumentErrors(const std::string &bytes) {
    std::string errors;
    // The handler and its context are libxml2 global state; left in place, they would point at the
    // dead local string.
    xmlStructuredErrorFunc prev = xmlStructuredError;
    void *prevCtx = xmlStructuredErrorContext;
    xmlSetStructuredErrorFunc(&errors, collectPartialError);
    xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr);
    if (ctxt == nullptr) {
        errors = "no parser context\n";
    } else {
        xmlCtxtUseOptions(ctxt, XML_PARSE_NONET);
        xmlSwitchEncoding(ctxt, XML_CHAR_ENCODING_UTF8);
        if (!bytes.empty()) xmlParseChunk(ctxt, bytes.data(), static_cast<int>(bytes.size()), 0);
        // xmlFreeParserCtxt does not free the tree, so it goes first, while ctxt still holds the
        // pointer.
        if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
        xmlFreeParserCtxt(ctxt);
    }
    xmlSetStructuredErrorFunc(prevCtx, prev);
    return errors;
}

} // namespace cxwtest
