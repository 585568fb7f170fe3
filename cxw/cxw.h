/*
 * cxw: a canonical XML writer.
 *
 * The writer checks every name and every character it is given against the
 * rules of XML 1.0 and Namespaces in XML, escapes character data and attribute
 * values by fixed tables, writes attributes in canonical order, never uses the
 * empty-element form, adds no whitespace of its own inside the root element,
 * and declares and undeclares namespaces by itself.  What it writes is its own
 * canonical form (C14N 1.0 with comments).
 *
 * Usage in short:
 *   cxwWriter w = cxwNew(NULL, NULL, NULL);
 *   cxwStatus st;
 *   cxwElement e = cxwDeclareElement(w, NULL, (constUtf8)"doc", &st);
 *   cxwStartDocFile(w, stdout);
 *   cxwStartElement(e);
 *   cxwAddText(w, (constUtf8)"a < b");
 *   cxwEndElement(w);
 *   cxwEndDocument(w);
 *   cxwDispose(w);
 *
 * Errors are status codes; no call raises an exception or aborts.  Every
 * failing call stores its code in the writer, so cxwLastErrorMessage gives the
 * text of the failure just reported, and cxwLastErrorDetail says which call
 * failed and on what value (a call given a NULL handle has no writer: it
 * returns CXW_BAD_NAME, CXW_BAD_NAMESPACE_NAME or CXW_SEQUENCE_ERROR and
 * stores nothing).  Calls that return a handle report their status through a
 * cxwStatus pointer and return NULL on failure.
 *
 * Threads: a writer and everything declared on it are used by one thread at a
 * time; distinct writers share only constant data and may be used concurrently.
 *
 * This header compiles as C99 and as C++11 or later.
 */
#ifndef CXW_CXW_H
#define CXW_CXW_H

#include <stddef.h>
#include <stdio.h>

#if defined(_WIN32) && defined(CXW_SHARED)
#ifdef CXW_BUILDING
#define CXW_API __declspec(dllexport)
#else
#define CXW_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define CXW_API __attribute__((visibility("default")))
#else
#define CXW_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* UTF-8 text: NUL-terminated unless a call takes an explicit end. */
typedef unsigned char *utf8;
typedef const unsigned char *constUtf8;

/* Result codes; cxwGetErrorMessage gives the fixed text of each.  cxwStatus
 * is int in C and in C++, whatever the compiler's enum options
 * (-fshort-enums included), so results, out-parameters and the sender's
 * callbacks mean the same on both sides, and any int a caller's callback
 * returns (a code of its own) is passed on unchanged.  The codes are int
 * constants: enumeration constants in C, constexpr ints in C++. */
typedef int cxwStatus;
#ifdef __cplusplus
#define CXW_CODE(name, value) constexpr cxwStatus name = value;
#else
#define CXW_CODE(name, value) enum { name = value };
#endif
CXW_CODE(CXW_SUCCESS, 0)                         /* "Success" */
CXW_CODE(CXW_BAD_UTF8, 1)                        /* "Bad UTF8" */
CXW_CODE(CXW_NON_XML_CHARACTER, 2)               /* "Non XML Character" */
CXW_CODE(CXW_BAD_NAME, 3)                        /* "Bad NAME" */
CXW_CODE(CXW_ALLOC_FAILED, 4)                    /* "Memory allocation failed" */
CXW_CODE(CXW_BAD_NAMESPACE_NAME, 5)              /* "Bad namespace name" */
CXW_CODE(CXW_INTERNAL_ERROR, 6)                  /* "Internal error" (never reported) */
CXW_CODE(CXW_DUPLICATE_PREFIX, 7)                /* "Duplicate prefix" */
CXW_CODE(CXW_SEQUENCE_ERROR, 8)                  /* "Call out of sequence" */
CXW_CODE(CXW_NO_START_TAG, 9)                    /* "No Start-tag for EndElement call" */
CXW_CODE(CXW_IO_ERROR, 10)                       /* "I/O error" */
CXW_CODE(CXW_MISSING_VALUE, 11)                  /* "Missing attribute value" */
CXW_CODE(CXW_MALFORMED_COMMENT, 12)              /* "Malformed comment body" */
CXW_CODE(CXW_XML_PI_TARGET, 13)                  /* "Target of PI matches [xX][mM][lL]" */
CXW_CODE(CXW_MALFORMED_PI, 14)                   /* "?> in PI" */
CXW_CODE(CXW_DUPLICATE_ATTRIBUTE, 15)            /* "Same attribute specified more than once" */
CXW_CODE(CXW_ATTRIBUTE_IN_DEFAULT_NAMESPACE, 16) /* "Attribute cannot be in default namespace" */
/* CXW_DUPLICATE_NAMESPACE is no longer reported: one namespace may be bound
 * to several prefixes on one tag.  The code and its message stay, so that a
 * caller's table of statuses keeps its meaning. */
CXW_CODE(CXW_DUPLICATE_NAMESPACE,
         17) /* "Declared namespace twice with different prefixes on one element." */
CXW_CODE(CXW_BAD_DEFAULT_DECLARATION,
         18) /* "Declared a default namespace on an element which is in no namespace" */
CXW_CODE(CXW_TEXT_IN_ELEMENT_CONTENT, 19) /* "Text in element-only content" */
CXW_CODE(CXW_BAD_EXTERNAL_ID, 20)         /* "Bad public or system identifier" */
CXW_CODE(CXW_BAD_INDENT, 21)              /* "Bad indentation unit" */
#undef CXW_CODE

/* Handles.  A writer owns every record declared on it; handles stay valid
 * until cxwDispose and are never released one by one. */
typedef struct cxwWriter_rec *cxwWriter;
typedef struct cxwNamespace_rec *cxwNamespace;
typedef struct cxwElement_rec *cxwElement;
typedef struct cxwAttribute_rec *cxwAttribute;

/* Memory hooks.  alloc(userData, n) returns a block of n bytes or NULL;
 * dealloc(userData, p) releases a block alloc returned.  A block needs the
 * alignment of a pointer and of a 64-bit integer (the larger of
 * alignof(void *) and alignof(uint64_t): 8 bytes on common 32- and 64-bit
 * systems) and no more.  With no hooks the
 * writer uses malloc and free.  With an alloc hook but no dealloc hook the
 * writer never releases anything itself. */
typedef void *(*cxwAllocFn)(void *userData, int size);
typedef void (*cxwDeallocFn)(void *userData, void *block);

/* Output callbacks, for documents started with cxwStartDocSender.  Each gets
 * the writer's userData first.  sendBounded writes the bytes from start up
 * to (not including) end: each piece of markup whole, and the runs of
 * character data; send writes NUL-terminated text: the replacements in
 * character data ("&amp;" and the like); flush is called by cxwEndDocument
 * (again when it is called again after a failed flush) and by each
 * cxwFlush.  Any status other than CXW_SUCCESS is passed on by the call
 * that made the write and stored in the writer, and means that nothing of
 * that write was taken (see "Failed writes" below).  The pointers are valid
 * during the callback only.  The record belongs to the caller and must
 * outlive the document. */
typedef struct cxwSender {
    cxwStatus (*send)(void *userData, constUtf8 text);
    cxwStatus (*sendBounded)(void *userData, constUtf8 start, constUtf8 end);
    cxwStatus (*flush)(void *userData);
} cxwSender;

/* Character property flags, as returned by cxwCharClass. */
#define CXW_PROP_XMLCHAR 1  /* may appear in a document */
#define CXW_PROP_LETTER 2   /* may begin a name */
#define CXW_PROP_NAMECHAR 4 /* may appear in a name after its first character */

/* ---- Writer object -------------------------------------------------------- */

/* Creates a writer, or returns NULL when memory runs out (every block already
 * obtained is then released).  The hooks may be NULL. */
CXW_API cxwWriter cxwNew(cxwAllocFn alloc, cxwDeallocFn dealloc, void *userData);
/* Releases the writer and everything it allocated; the writer record goes
 * last.  The caller's stream or sender is not touched.  NULL is ignored. */
CXW_API void cxwDispose(cxwWriter w);

/* Hooks and user data; a setter takes effect at once for every later
 * allocation and release, blocks obtained earlier included. */
CXW_API void cxwSetUserData(cxwWriter w, void *userData);
CXW_API void *cxwGetUserData(cxwWriter w);
CXW_API void cxwSetAlloc(cxwWriter w, cxwAllocFn alloc);
CXW_API cxwAllocFn cxwGetAlloc(cxwWriter w);
CXW_API void cxwSetDealloc(cxwWriter w, cxwDeallocFn dealloc);
CXW_API cxwDeallocFn cxwGetDealloc(cxwWriter w);

/* The fixed message of a status code; a code outside 0..21 gives
 * "Unknown status".  The text belongs to the library. */
CXW_API const char *cxwGetErrorMessage(cxwWriter w, cxwStatus status);
/* The message of the writer's last failure ("Success" on a new writer). */
CXW_API const char *cxwLastErrorMessage(cxwWriter w);
/* What went wrong in the writer's last failure, in words: the name of the
 * call that failed, ": ", then the fault with the value at fault, e.g.
 *   cxwDeclareElement: element type "1item" is not an NCName: it begins with "1"
 *   cxwAddAttribute: attribute "id" after content (the start tag of "r" is written)
 *   cxwEndDocument: element "r" is still open
 * A failure with no value to show still names its call.  The text is at
 * most 255 bytes and valid UTF-8, safe to print: the caller's values stand
 * between quotation marks with their quotation marks and backslashes
 * escaped (\" and \\), control characters as \t, \n, \r or \xHH, bytes of
 * malformed UTF-8 as \xHH, and characters a terminal may act on or hide
 * (C1 controls, U+2028, U+2029, the controls of text direction, U+FEFF,
 * U+FFFE, U+FFFF) as \u{XXXX}; a long value is cut after 64 bytes of its
 * shown form, the cut marked by "..." after the closing quotation mark (and
 * before the opening one when the text shown starts inside the value, as
 * around a bad character).  "" on a new writer and for NULL.
 * The text belongs to the writer and is composed only when a call fails:
 * it stays as it is until the next failure of a call on this writer (the
 * calls that succeed meanwhile leave it alone, also where they set the
 * status cxwLastErrorMessage reports), which writes over it, and is gone
 * with cxwDispose; copy it to keep it longer.  A call given a NULL handle
 * has no writer and records nothing.  Reading it is allowed from inside a
 * callback. */
CXW_API const char *cxwLastErrorDetail(cxwWriter w);
/* The library's version text, "beta5". */
CXW_API const char *cxwGetVersion(void);

/* ---- Characters and UTF-8 ------------------------------------------------- */

/* Decodes one well-formed UTF-8 character at *sp and advances *sp past it.
 * Returns -1 for a NUL byte (position unchanged) and for malformed input
 * (position just past the offending byte, or on the NUL that cut a sequence
 * short). */
CXW_API int cxwNextUnicodeChar(constUtf8 *sp);
/* CXW_SUCCESS, CXW_BAD_UTF8 or CXW_NON_XML_CHARACTER for NUL-terminated
 * text; does not touch the writer's status. */
CXW_API cxwStatus cxwCheckText(cxwWriter w, constUtf8 s);
/* Copies in to out without malformed sequences and non-XML characters and
 * returns how many it removed.  out needs strlen(in) + 1 bytes. */
CXW_API int cxwScrubText(cxwWriter w, constUtf8 in, utf8 out);
/* Union of the CXW_PROP_ flags of code point c (0 for values outside
 * Unicode). */
CXW_API int cxwCharClass(cxwWriter w, int c);
/* Fills a caller's 65,536-byte table with the property flags of U+0000..U+FFFF
 * (a copy of the library's own constant table). */
CXW_API void cxwSetCharProps(unsigned char *table);

/* ---- Declarations (accepted in every state) ------------------------------- */

/* Declares the namespace uri, a URI reference (RFC 3986: absolute or
 * relative, with the characters beyond ASCII that IRIs allow, RFC 3987);
 * anything else gives CXW_BAD_NAMESPACE_NAME.  defaultPref NULL: no
 * preference (a new namespace gets the generated prefix gN, its number used
 * up only when the declaration succeeds); "": the namespace is written as
 * the default namespace; otherwise the preferred prefix, an NCName no
 * namespace has used before.  Declaring again returns the same handle; a new
 * preferred prefix re-binds the namespace's default prefix.  A generated
 * prefix skips numbers whose gN some namespace already uses.  The namespace
 * of the prefix "xml" is predeclared and keeps that prefix (another prefix for
 * it gives CXW_BAD_NAMESPACE_NAME); the namespace of "xmlns" cannot be
 * declared (CXW_BAD_NAMESPACE_NAME) and "xmlns" is no prefix (CXW_BAD_NAME). */
CXW_API cxwNamespace cxwDeclareNamespace(cxwWriter w, constUtf8 uri, constUtf8 defaultPref,
                                         cxwStatus *statusP);
/* Declares element type `type` (an NCName) in ns, or in no namespace.  A
 * namespace of another writer is refused with CXW_BAD_NAMESPACE_NAME, here
 * and in cxwDeclareAttribute.  A name too long for the writer's buffers
 * (about 1 GiB) is CXW_ALLOC_FAILED, here and in every call that takes one;
 * so is a value, comment or PI text of that size. */
CXW_API cxwElement cxwDeclareElement(cxwWriter w, cxwNamespace ns, constUtf8 type,
                                     cxwStatus *statusP);
/* Declares attribute `name` (an NCName: anything else is CXW_BAD_NAME,
 * whatever was declared before) in ns, or in no namespace.  An attribute in a
 * namespace whose default prefix is empty is written through a prefixed
 * binding of it (see cxwAddAttribute).  Names that only begin with "xmlns"
 * (such as "xmlnsfoo") are ordinary attributes; "xmlns" gives the writer's
 * default-namespace declaration, which takes no value. */
CXW_API cxwAttribute cxwDeclareAttribute(cxwWriter w, cxwNamespace ns, constUtf8 name,
                                         cxwStatus *statusP);
/* The prefix of ns's binding asked for last (see "Which prefix a name
 * gets") while one is in effect, otherwise the one it was last bound or
 * asked for through: NULL when never, "" for the default namespace.  The
 * text belongs to the writer. */
CXW_API utf8 cxwGetNamespacePrefix(cxwNamespace ns);

/* ---- Documents ------------------------------------------------------------
 *
 * States: NO_DOC (no document), PRE_DOC (started, before the root element),
 * START_TAG (an element's start tag is pending), ATTRIBUTES (pending, with at
 * least one attribute), CONTENT (inside an element), POST_DOC (root ended).
 *
 *   call                        accepted in                     afterwards
 *   cxwStartDocFile/Sender      NO_DOC                          PRE_DOC
 *   cxwStartElement(Literal)    PRE_DOC START_TAG ATTR CONTENT  START_TAG
 *   cxwAddNamespace             START_TAG                       START_TAG
 *   cxwUnsetDefaultNamespace    START_TAG                       START_TAG
 *   cxwAddAttribute(Literal)    START_TAG ATTR                  ATTRIBUTES
 *   text calls                  START_TAG ATTR CONTENT          CONTENT
 *   cxwComment, cxwPI           every state but NO_DOC          CONTENT after a
 *                                                               pending tag
 *   cxwEndElement               START_TAG ATTR CONTENT          CONTENT/POST_DOC
 *   cxwEndDocument              POST_DOC                        NO_DOC
 *   cxwFlush                    every state but NO_DOC          CONTENT after a
 *                                                               pending tag
 *   cxwXmlDeclaration           PRE_DOC, first thing            PRE_DOC
 *   cxwDocumentType             PRE_DOC, first or after the XML declaration
 *   cxwStartDocMemory           NO_DOC                          PRE_DOC
 *
 * Any other state gives CXW_SEQUENCE_ERROR, writes nothing and changes
 * nothing.
 *
 * Output.  Markup (a start tag, an end tag, a comment, a PI, with the line
 * feed of a comment or PI outside the root element) goes out as one write:
 * one sendBounded call, or one write into the stream.  It is composed in a
 * buffer of the writer's (obtained through the hooks, kept and grown as
 * needed) or, where the stream's buffer has room, in place there.  Character
 * data goes out in runs straight from the caller's memory, with the escapes
 * between them.  A pending start tag is written by the first call that needs
 * it written.
 *
 * Failed writes.  A sender that refuses a write (returns anything but
 * CXW_SUCCESS) is taken to have received nothing of it.  When that write was
 * the first of what the call had to write, the call has changed nothing but
 * what it had finished before (a start tag that could not be written stays
 * pending, with the namespace declarations the writer put on it for its
 * names, whose prefixes stay taken there), so making it again gives exactly
 * the document a clean run gives.
 * When part of the call's output had gone out (a text run cut after its
 * first piece), and whenever a write to a stream fails (a stream may keep
 * part of a write it reports failed), the document has failed: every later
 * call of that document (the calls of the table above, cxwEndDocument
 * included) returns CXW_IO_ERROR and writes nothing, until
 * cxwAbandonDocument.  The error indicator of the stream counts as a failed
 * write (the C library may drop bytes at a line feed and report them
 * written): it is looked at after every write the stream makes and when the
 * document ends.
 *
 * After any other failure, CXW_ALLOC_FAILED included, the writer stays
 * consistent and accepts every call its state allows: a call that failed for
 * lack of memory has recorded nothing, so the document goes on as if it had
 * not been made, with one exception: a call that writes a pending start tag
 * before its own markup (cxwEndElement, a text call) may have written that
 * tag, or, when the tag itself could not be composed, left it pending with
 * the declarations the writer put on it for its names (whose prefixes stay
 * taken there, as after a refused write); making the call again gives
 * exactly the document a clean run gives.  No name is ever written with a
 * prefix that is not declared where it stands: where the prefix a name needs
 * is bound to another namespace on the same start tag, the name gets a
 * generated prefix, so a pending start tag can always be written.
 *
 * Which prefix a name gets.  One namespace may be bound to several prefixes
 * (and as the default namespace) at once, on one tag or on nested ones.
 * The bindings of a namespace in effect at a point (those whose prefix no
 * inner tag has bound anew) are ordered by when they were last asked for:
 * cxwAddNamespace asks for one, whether it declares it or finds it in effect
 * from an enclosing element (then nothing is written), and so does the
 * writer when it declares one itself; a request holds for the element, its
 * attributes and its descendants until another is made.
 *  - An element is written with the binding of its namespace asked for last
 *    as its namespace declarations end (at its first attribute, or when its
 *    start tag is written).  With none in effect the writer uses one that an
 *    attribute's declaration put on the tag, or declares the namespace's
 *    default prefix (a generated one where the tag binds that prefix to
 *    another namespace or keeps it for an attribute's name).
 *  - An attribute is written with the prefix given to cxwAddPrefixedAttribute;
 *    otherwise with the prefixed binding of its namespace asked for last (the
 *    default namespace is never used for attributes), or else through its
 *    namespace's default prefix, declared on the tag (a generated one where
 *    the tag binds that prefix to another namespace or uses it for another
 *    name).  A namespace whose default prefix is empty and that has no
 *    prefixed binding in effect gives CXW_ATTRIBUTE_IN_DEFAULT_NAMESPACE.
 * A prefix that a name of a tag uses, or that cxwAddNamespace asks for,
 * through an enclosing element's binding is kept for it on that tag: the
 * writer does not bind it anew there, and a request to bind it to another
 * namespace (or to undo it) there is refused: CXW_DUPLICATE_ATTRIBUTE from
 * cxwAddNamespace and cxwUnsetDefaultNamespace, CXW_DUPLICATE_PREFIX from
 * cxwAddPrefixedAttribute.
 *
 * Callbacks.  The sender's callbacks, and the write functions of a stream
 * made with fopencookie or the like, run inside a writer call: any call on
 * the same writer from inside them is refused with CXW_SEQUENCE_ERROR
 * (declarations: NULL and that status) and changes nothing; the setters and
 * cxwDispose do nothing there.  Calls that only read (messages, user data,
 * hooks, character classes, cxwGetNamespacePrefix) may be made, and so may
 * cxwReleaseDocument, which touches only the bytes it is given.  The memory
 * hooks must not call the writer at all.
 *
 * The writer never opens, closes or positions the stream, and keeps no output
 * buffer of its own but the markup buffer and the document of
 * cxwStartDocMemory. */

/* Starts a document on file, which stays the caller's; nothing is written.
 * A NULL file, or one whose error indicator is set (ferror; clearerr resets
 * it), gives CXW_IO_ERROR. */
CXW_API cxwStatus cxwStartDocFile(cxwWriter w, FILE *file);
/* Starts a document through sender; a NULL sender or one with a NULL
 * callback gives CXW_IO_ERROR. */
CXW_API cxwStatus cxwStartDocSender(cxwWriter w, cxwSender *sender);
/* Ends the document and flushes the stream or calls the sender's flush.  A
 * failing sender flush gives its status and leaves the document open, so
 * cxwEndDocument may be called again.  A stream whose flush fails, or whose
 * error indicator is set, gives CXW_IO_ERROR and the document has failed. */
CXW_API cxwStatus cxwEndDocument(cxwWriter w);
/* Gives up the document in progress, failed or not, in any state but
 * NO_DOC (CXW_SEQUENCE_ERROR there): writes and flushes nothing, closes
 * every open element, forgets the stream or sender and returns to NO_DOC, so
 * the next document can start on the same writer; the bytes of a memory
 * document are released (there is nothing to take).  Declarations stay. */
CXW_API cxwStatus cxwAbandonDocument(cxwWriter w);
/* Writes a pending start tag (which then takes no more attributes) and
 * flushes the stream, or calls the sender's flush, so that whoever reads the
 * other end has every call made so far.  Accepted in every state but NO_DOC;
 * the document goes on.  Failures as for cxwEndDocument: a failing sender
 * flush gives its status and the document goes on; a failing fflush (or a
 * stream in error) gives CXW_IO_ERROR and the document has failed. */
CXW_API cxwStatus cxwFlush(cxwWriter w);

/* ---- Output to memory -----------------------------------------------------
 *
 * A document started with cxwStartDocMemory is written into a buffer that
 * the writer allocates and grows through its hooks; no callback of the
 * caller's is involved.  When a write cannot grow the buffer it fails with
 * CXW_ALLOC_FAILED and appends nothing, and the call that made it takes back
 * what it had written of its tag, text, comment or PI, so the buffer holds
 * exactly what the calls that succeeded wrote (and a pending start tag that
 * the failed call wrote first): the caller may go on, or make the call again.
 * A document is at most INT_MAX - 1 bytes.  cxwFlush and cxwEndDocument have nothing to
 * flush.  After cxwEndDocument, cxwTakeDocument hands the bytes over. */

/* Starts a document written into memory; nothing is allocated yet.  Bytes of
 * an earlier memory document that were not taken are released. */
CXW_API cxwStatus cxwStartDocMemory(cxwWriter w);
/* Hands over the memory document just ended: *bytesP gets its bytes, with a
 * NUL after them (not counted), *lengthP (when not NULL) their number.  The
 * bytes are then the caller's, who releases them with cxwReleaseDocument on
 * the same writer.  With bytesP NULL the call takes nothing and only gives
 * the length.  CXW_SEQUENCE_ERROR (and NULL, 0) when no ended memory document
 * is waiting: during a memory document, before the first, or once taken. */
CXW_API cxwStatus cxwTakeDocument(cxwWriter w, utf8 *bytesP, size_t *lengthP);
/* Releases bytes cxwTakeDocument handed over, through the writer's release
 * hook (free() when it has no hooks; nothing when it has an alloc hook but
 * no release hook, as for every block of that hook's).  Call it before
 * cxwDispose of that writer.  NULL is ignored. */
CXW_API void cxwReleaseDocument(cxwWriter w, utf8 bytes);

/* ---- Prolog ---------------------------------------------------------------
 *
 * The XML declaration and the document type declaration open a document:
 * the XML declaration first thing, the document type declaration first or
 * right after it, each before any comment, PI or the root element, each at
 * most once, and each followed by a line feed.  Otherwise, and in every state
 * but PRE_DOC, they give CXW_SEQUENCE_ERROR.  Each goes out as one write; a
 * refused call, and one whose write a sender refuses or a memory document
 * cannot take, leaves the prolog as it was, so it may be made again (a
 * failed write to a stream fails the document, as always).  What follows
 * the prolog is exactly the canonical form of the whole document, which
 * leaves both declarations out. */

/* Writes <?xml version="1.0" encoding="UTF-8"?>, with standalone="yes"
 * before the "?>" when standalone is not 0. */
CXW_API cxwStatus cxwXmlDeclaration(cxwWriter w, int standalone);
/* Writes <!DOCTYPE name SYSTEM "systemId"> when publicId is NULL, otherwise
 * <!DOCTYPE name PUBLIC "publicId" "systemId">.  name is a QName (prefix:local
 * or local; CXW_BAD_NAME, CXW_BAD_UTF8).  systemId is required: NULL, or one
 * holding both quotation marks, gives CXW_BAD_EXTERNAL_ID; one holding a
 * quotation mark is written between apostrophes; its characters are checked
 * like text.  publicId holds public-identifier characters only (letters and
 * digits of ASCII, space, LF and -'()+,./:=?;!*#@$_%), else
 * CXW_BAD_EXTERNAL_ID.  A carriage return in either is CXW_BAD_EXTERNAL_ID:
 * a parser would read it back as a line feed.  There is no internal subset: it could declare
 * entities and attribute defaults, which would change what the document
 * says. */
CXW_API cxwStatus cxwDocumentType(cxwWriter w, constUtf8 name, constUtf8 publicId,
                                  constUtf8 systemId);

/* ---- Indentation ----------------------------------------------------------
 *
 * Off by default.  With an indentation unit set, an element whose type is
 * marked element-only (cxwSetElementOnly) gets a line feed and `depth` units
 * before each child start tag, comment and PI (the root's children have depth
 * 1), and a line feed and its own depth's units before its end tag when it
 * had such a child; a child start tag goes out with its indentation in one
 * write.  Text inside such an element that is not white space (space, tab,
 * line feed) is refused with CXW_TEXT_IN_ELEMENT_CONTENT after the pending
 * start tag is written; none of it is written.  A carriage return is
 * refused too: it is written as the reference &#xD;, which is not white
 * space in element content.  Elements
 * not so marked are written exactly as without indentation, so mixed content
 * never changes, and the output is still its own canonical form. */

/* Sets the indentation unit: spaces and tabs, copied (CXW_ALLOC_FAILED when
 * no memory); NULL or "" turns indentation off; any other character gives
 * CXW_BAD_INDENT.  Accepted in NO_DOC only (CXW_SEQUENCE_ERROR
 * during a document).  A refused call leaves the unit as it was. */
CXW_API cxwStatus cxwSetIndent(cxwWriter w, constUtf8 unit);
/* Marks element type e as holding elements only (elementOnly not 0), or not.
 * Accepted in every state (not from inside a callback, as no call that
 * changes the writer is); an element takes the mark its type has when its
 * start tag is written.  Without an indentation unit the mark does nothing. */
CXW_API cxwStatus cxwSetElementOnly(cxwElement e, int elementOnly);

/* Starts element e of the writer that owns it. */
CXW_API cxwStatus cxwStartElement(cxwElement e);
/* Asks for ns on the pending start tag: prefix NULL for its default prefix,
 * "" as the default namespace, otherwise the given NCName.  The binding is
 * declared on the tag unless it is in effect already; either way it becomes
 * the namespace's binding asked for last (see "Which prefix a name gets").
 * One namespace may be asked for with any number of prefixes on one tag;
 * every binding is written once, in canonical order.  Refused: a prefix the
 * tag already binds to another namespace or keeps for one (see "Which prefix
 * a name gets"), or "" where the tag undoes, binds or asks for the default
 * namespace otherwise (CXW_DUPLICATE_ATTRIBUTE: two values of one xmlns
 * attribute); the default namespace on an element in no namespace
 * (CXW_BAD_DEFAULT_DECLARATION); a prefix that is not an NCName, or "xmlns"
 * (CXW_BAD_NAME); "xml" for any other namespace (CXW_DUPLICATE_PREFIX); any
 * prefix but "xml" for the xml namespace (CXW_BAD_NAMESPACE_NAME, as at its
 * declaration). */
CXW_API cxwStatus cxwAddNamespace(cxwNamespace ns, constUtf8 prefix);
/* Undoes an inherited default namespace on the pending start tag.  Nothing
 * happens when no default namespace is in effect.  For an element whose
 * namespace has the empty default prefix the call always succeeds and the
 * undoing waits until the tag is written: it is made there if the element is
 * written with a prefix (see "Which prefix a name gets") and the tag neither
 * binds nor asks for the default namespace, so the call may come before or
 * after the element's bindings are asked for.  For any other element,
 * CXW_DUPLICATE_ATTRIBUTE where the tag binds the default namespace or asks
 * for it (cxwAddNamespace(ns, "")). */
CXW_API cxwStatus cxwUnsetDefaultNamespace(cxwWriter w);
/* Gives attribute a a value on the pending start tag.  A second value for the
 * same attribute gives CXW_DUPLICATE_ATTRIBUTE and replaces the first.  A
 * refused value leaves the attribute as it was.  Any call, even a refused one,
 * ends the namespace declarations of the tag, except one that fails for lack
 * of memory.  Namespace declarations are
 * made with cxwAddNamespace, never as attributes (CXW_BAD_NAME). */
CXW_API cxwStatus cxwAddAttribute(cxwAttribute a, constUtf8 valuestr);
/* The same for a value given by its end or by its length in bytes, as the
 * bounded and counted text calls take text: the value is never read at or
 * past end and may hold any bytes but NUL.  NULL start is CXW_MISSING_VALUE;
 * a character cut by end, a NUL byte inside, NULL end, end before start and a
 * negative count are CXW_BAD_UTF8. */
CXW_API cxwStatus cxwAddBoundedAttribute(cxwAttribute a, constUtf8 start, constUtf8 end);
CXW_API cxwStatus cxwAddCountedAttribute(cxwAttribute a, constUtf8 start, int byteCount);
/* cxwAddAttribute, with the attribute written with `prefix` (NULL: as
 * cxwAddAttribute chooses).  The prefix is used where it is bound to a's
 * namespace (on this tag or by an enclosing element) and declared on this
 * tag where it is not.  Refused: a prefix bound to another namespace on this
 * tag, or kept there for another name (see "Which prefix a name gets")
 * (CXW_DUPLICATE_PREFIX); "" (CXW_ATTRIBUTE_IN_DEFAULT_NAMESPACE); any
 * prefix for an attribute in no namespace and a prefix that is not an NCName
 * or is "xmlns" (CXW_BAD_NAME); and the checks of cxwAddNamespace. */
CXW_API cxwStatus cxwAddPrefixedAttribute(cxwAttribute a, constUtf8 prefix, constUtf8 valuestr);
/* The same for a value given by its end or by its length in bytes, taken as
 * cxwAddBoundedAttribute and cxwAddCountedAttribute take it. */
CXW_API cxwStatus cxwAddBoundedPrefixedAttribute(cxwAttribute a, constUtf8 prefix, constUtf8 start,
                                                 constUtf8 end);
CXW_API cxwStatus cxwAddCountedPrefixedAttribute(cxwAttribute a, constUtf8 prefix, constUtf8 start,
                                                 int byteCount);
/* Ends the innermost open element. */
CXW_API cxwStatus cxwEndElement(cxwWriter w);

/* A byte count of cxwWriteElement: the value or text ends at its NUL. */
#define CXW_NUL_TERMINATED (-1)

/* Writes a whole element of e's writer in one call: its start tag with
 * attributeCount attributes, its text and its end tag.  The output, the
 * checks and the status are those of the sequence
 *   cxwStartElement(e);
 *   cxwAddCountedAttribute(attributes[i], values[i], byteCounts[i]);  for
 *       each i in order (cxwAddAttribute for a value up to its NUL);
 *   cxwAddCountedText(w, text, textByteCount);  (cxwAddText up to its NUL)
 *   cxwEndElement(w);
 * in any state that sequence allows, indentation included; the status is
 * that of the first call of the sequence that would fail.  values[i] is
 * byteCounts[i] bytes long, or ends at its NUL where byteCounts is NULL or
 * byteCounts[i] is CXW_NUL_TERMINATED; any other negative count is
 * CXW_BAD_UTF8.  text NULL: no text (the same output as empty text); else
 * textByteCount bytes, or up to its NUL for CXW_NUL_TERMINATED.  A NULL
 * handle or one of another writer in attributes, a negative attributeCount
 * and NULL attributes with a positive count are CXW_BAD_NAME; NULL values
 * with a positive count, and a NULL value, are CXW_MISSING_VALUE.  An
 * attribute given twice is CXW_DUPLICATE_ATTRIBUTE.
 *
 * Like cxwStartElement, the call first writes the parent's pending start
 * tag.  A refused call then writes nothing of the element and records
 * nothing of it: the parent stays in its content (or the writer before the
 * root), as if the call had not been made.  So it is for every refused name,
 * value or text and for a failure for lack of memory (after which only
 * generated prefixes the element's tag made may stay used up, as for a start
 * tag that could not be written), and for a refused write that was the
 * first of the element.  A write refused after part of the element went
 * out (a sender that takes its start tag and refuses its text or end tag)
 * fails the document, as when a text run is cut; a memory document takes
 * back what it had of the element instead, and the call changes nothing.
 * A sender may receive a plain element as one write. */
CXW_API cxwStatus cxwWriteElement(cxwElement e, int attributeCount, const cxwAttribute *attributes,
                                  const constUtf8 *values, const int *byteCounts, constUtf8 text,
                                  int textByteCount);

/* Character data, escaped.  Bounded and counted text never read at or past
 * end; a character cut by end, or a NUL byte inside, is CXW_BAD_UTF8, and so
 * are NULL text, end before start and a negative count. */
CXW_API cxwStatus cxwAddText(cxwWriter w, constUtf8 start);
CXW_API cxwStatus cxwAddBoundedText(cxwWriter w, constUtf8 start, constUtf8 end);
CXW_API cxwStatus cxwAddCountedText(cxwWriter w, constUtf8 start, int byteCount);
CXW_API cxwStatus cxwAddCharacter(cxwWriter w, int c);
/* A comment; before the root element it is followed by a line feed, after it
 * preceded by one.  The text may begin with "-" but holds no "--" and does
 * not end with "-" (CXW_MALFORMED_COMMENT).  A refused comment writes
 * nothing.  A carriage return in
 * the text is refused (CXW_MALFORMED_COMMENT): a parser would return it as a
 * line feed. */
CXW_API cxwStatus cxwComment(cxwWriter w, constUtf8 text);
/* A processing instruction; line feeds as for comments.  text may be empty;
 * text that begins with white space or holds a carriage return is refused
 * (CXW_MALFORMED_PI), since a parser would not return it unchanged. */
CXW_API cxwStatus cxwPI(cxwWriter w, constUtf8 target, constUtf8 text);

/* Element and attribute by namespace name (NULL: none) and local name; the
 * names are declared first (kept for the writer's life), then the element is
 * started or the attribute added as with the handle calls.  The declarations
 * are made in any state: a literal call refused for another reason keeps
 * them.  One refused for lack of memory (CXW_ALLOC_FAILED) has recorded
 * nothing: the namespace, element type or attribute it declared are taken
 * back, and a generated prefix's number with them, so the next namespace
 * gets the prefix it would have got without the call.  Only the xml
 * namespace, when the call made it on its first use, stays (its prefix is
 * always "xml"). */
CXW_API cxwStatus cxwStartElementLiteral(cxwWriter w, constUtf8 xmlns, constUtf8 type);
CXW_API cxwStatus cxwAddAttributeLiteral(cxwWriter w, constUtf8 xmlns, constUtf8 name,
                                         constUtf8 value);

#ifdef __cplusplus
}
#endif

#endif /* CXW_CXW_H */
