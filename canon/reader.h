// The reader: expat set up for canonicalization (namespace aware, nothing
// external read, expansion bounded), the read loop, and the dispatch of the
// parser's events to the DTD, the namespace context, the subset and the
// output.
#ifndef CXW_CANON_READER_H
#define CXW_CANON_READER_H

#include <expat.h>

#include <cstdio>

#include "canon.h"
#include "dtd.h"
#include "form.h"
#include "namespaces.h"
#include "output.h"
#include "run.h"
#include "subset.h"

namespace canon {

class Reader {
  public:
    Reader(Run &run, std::FILE *out, const Options &options)
        : run_(run), options_(options), dtd_(run), subset_(run, options), form_(options, context_),
          output_(run, out, context_, form_),
          plain_(subset_.wholeDocument() && !form_.followsElements()) {}
    ~Reader() {
        if (parser_) XML_ParserFree(parser_);
    }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // Reads the whole of `in` and replays it; false with the run's failure.
    bool read(std::FILE *in);

  private:
    bool setUp();

    // ---- Events ----
    void namespaceDecl(const char *prefix, const char *uri);
    void startElement(const char *name, const char **atts);
    void endElement();
    void text(const char *s, int len) {
        if (!run_.failed() && subset_.visible()) output_.text(s, len);
    }
    void comment(const char *data) {
        if (!run_.failed() && !dtd_.inDoctype() && options_.comments && subset_.visible())
            output_.comment(data);
    }
    void pi(const char *target, const char *data) {
        if (!run_.failed() && !dtd_.inDoctype() && subset_.visible()) output_.pi(target, data);
    }

    // ---- expat callbacks ----
    static Reader &self(void *ud) { return *static_cast<Reader *>(ud); }
    static void XMLCALL onNamespace(void *ud, const XML_Char *prefix, const XML_Char *uri);
    static void XMLCALL onStart(void *ud, const XML_Char *name, const XML_Char **atts);
    static void XMLCALL onEnd(void *ud, const XML_Char *);
    static void XMLCALL onText(void *ud, const XML_Char *s, int len);
    static void XMLCALL onComment(void *ud, const XML_Char *data);
    static void XMLCALL onPI(void *ud, const XML_Char *target, const XML_Char *data);
    static void XMLCALL onXmlDecl(void *ud, const XML_Char *version, const XML_Char *,
                                  int standalone);
    static void XMLCALL onDoctypeStart(void *ud, const XML_Char *, const XML_Char *sysid,
                                       const XML_Char *, int);
    static void XMLCALL onDoctypeEnd(void *ud);
    static void XMLCALL onEntityDecl(void *ud, const XML_Char *name, int isParameter,
                                     const XML_Char *value, int length, const XML_Char *,
                                     const XML_Char *, const XML_Char *, const XML_Char *);
    static void XMLCALL onAttlistDecl(void *ud, const XML_Char *element, const XML_Char *attribute,
                                      const XML_Char *type, const XML_Char *dflt, int);
    static void XMLCALL onSkipped(void *ud, const XML_Char *name, int isParameter);
    static int XMLCALL onExternal(XML_Parser p, const XML_Char *context, const XML_Char *,
                                  const XML_Char *systemId, const XML_Char *);

    Run &run_;
    const Options &options_;
    XML_Parser parser_ = nullptr;
    Dtd dtd_;
    NamespaceContext context_;
    Subset subset_;
    Form form_;
    Output output_;
    // The whole document in a form that follows no element: start and end
    // tags go from the namespace context straight to the output.
    const bool plain_;
    int depth_ = 0;
};

} // namespace canon

#endif
