// Writes N alignment conditions with cxw, as the benchmark does, and exits:
// the program that callgrind runs to count instructions per condition.  Only
// the writing calls are counted (callgrind's collection is switched on around
// them; run with --collect-atstart=no), and the script runs two values of N
// and divides the difference of the counts by the difference of N, so that
// the start and the end of the document drop out as well.
//
//   cxw_cond_count N file   (a stdio stream on /dev/null)
//   cxw_cond_count N count  (a sender that only counts bytes)
//   cxw_cond_count N file|count docs     (N documents of one condition each)
//   cxw_cond_count N file|count writers  (the same, a new writer for each)
//   cxw_cond_count N file|count namespaces  (the namespaces workload, N groups)
//   cxw_cond_count N file|count element  (N conditions, each paramVector
//       written by cxwWriteElement)
//   cxw_cond_count N file fprintf  (the benchmark's fprintf writer)
//   cxw_cond_count N file cxx|cxx-typed|cxx-body  (N conditions through
//       cxw/cxw.hpp: element guards and the same strings, guards and typed
//       values, or the body form of element() and the same strings)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "countRun.h"
#include "cxw/cxw.h"
#include "cxw/cxw.hpp"

namespace {

inline constUtf8 U(const char *s) {
    return reinterpret_cast<constUtf8>(s);
}

struct Names {
    cxwElement zeda, paramVector, condition;
    cxwAttribute name, classID, type;
    explicit Names(cxwWriter w) {
        cxwStatus st;
        zeda = cxwDeclareElement(w, nullptr, U("ZEDA"), &st);
        paramVector = cxwDeclareElement(w, nullptr, U("paramVector"), &st);
        condition = cxwDeclareElement(w, nullptr, U("condition"), &st);
        name = cxwDeclareAttribute(w, nullptr, U("name"), &st);
        classID = cxwDeclareAttribute(w, nullptr, U("classID"), &st);
        type = cxwDeclareAttribute(w, nullptr, U("type"), &st);
    }
};

// The same condition with each paramVector written by cxwWriteElement.
inline __attribute__((always_inline)) void wholeCondition(cxwWriter w, const Names &n,
                                                          const std::string &nm) {
    cxwStartElement(n.condition);
    cxwAddAttribute(n.classID, U("6"));
    cxwAddAttribute(n.name, U(nm.c_str()));
    cxwAddText(w, U("\n    "));
    const cxwAttribute attrs[2] = {n.name, n.type};
    for (const char *pv : {"dPosXYZ", "dRotXYZ"}) {
        const constUtf8 values[2] = {U(pv), U("double")};
        cxwWriteElement(n.paramVector, 2, attrs, values, nullptr, U("0 0 0"), CXW_NUL_TERMINATED);
        cxwAddText(w, U(pv[1] == 'P' ? "\n    " : "\n  "));
    }
    cxwEndElement(w);
    cxwAddText(w, U("\n  "));
}

// Inlined into each loop, as the calls were written there before.
inline __attribute__((always_inline)) void condition(cxwWriter w, const Names &n,
                                                     const std::string &nm) {
    cxwStartElement(n.condition);
    cxwAddAttribute(n.classID, U("6"));
    cxwAddAttribute(n.name, U(nm.c_str()));
    cxwAddText(w, U("\n    "));
    for (const char *pv : {"dPosXYZ", "dRotXYZ"}) {
        cxwStartElement(n.paramVector);
        cxwAddAttribute(n.name, U(pv));
        cxwAddAttribute(n.type, U("double"));
        cxwAddText(w, U("0 0 0"));
        cxwEndElement(w);
        cxwAddText(w, U(pv[1] == 'P' ? "\n    " : "\n  "));
    }
    cxwEndElement(w);
    cxwAddText(w, U("\n  "));
}

void startDoc(cxwWriter w, FILE *f) {
    if (f)
        cxwStartDocFile(w, f);
    else
        cxwStartDocSender(w, &bench::gCountingSender);
}

// A document of one condition.
inline __attribute__((always_inline)) void smallDoc(cxwWriter w, FILE *f, const Names &d,
                                                    const std::string &nm) {
    startDoc(w, f);
    cxwStartElement(d.zeda);
    cxwAddText(w, U("\n  "));
    condition(w, d, nm);
    cxwEndElement(w);
    cxwEndDocument(w);
}

// The benchmark's namespaces workload with n groups: three namespaces,
// elements and attributes in all of them, declarations on every group and
// item.
void namespaces(cxwWriter w, FILE *f, size_t n) {
    cxwStatus st;
    cxwNamespace p = cxwDeclareNamespace(w, U("urn:cxw-bench:p"), U("p"), &st);
    cxwNamespace q = cxwDeclareNamespace(w, U("urn:cxw-bench:q"), U("q"), &st);
    cxwNamespace r = cxwDeclareNamespace(w, U("urn:cxw-bench:r"), U("r"), &st);
    cxwElement root = cxwDeclareElement(w, p, U("root"), &st);
    cxwElement group = cxwDeclareElement(w, q, U("group"), &st);
    cxwElement item = cxwDeclareElement(w, r, U("item"), &st);
    cxwElement leaf = cxwDeclareElement(w, p, U("leaf"), &st);
    cxwAttribute pid = cxwDeclareAttribute(w, p, U("id"), &st);
    cxwAttribute qkind = cxwDeclareAttribute(w, q, U("kind"), &st);
    cxwAttribute id = cxwDeclareAttribute(w, nullptr, U("id"), &st);
    cxwAttribute qref = cxwDeclareAttribute(w, q, U("ref"), &st);
    cxwAttribute rw = cxwDeclareAttribute(w, r, U("w"), &st);
    static const char *const ids[] = {"i0", "i1", "i2", "i3"};
    static const char *const texts[] = {"k3v9 -x.q", "a7:b/c", "zz_top 12", "m.n.o.p.q"};
    std::vector<std::string> groupIds;
    for (size_t g = 0; g < n; ++g)
        groupIds.push_back("g" + std::to_string(g));
    startDoc(w, f);
    CALLGRIND_TOGGLE_COLLECT;
    cxwStartElement(root);
    cxwAddText(w, U("\n"));
    for (const std::string &g : groupIds) {
        cxwStartElement(group);
        cxwAddAttribute(pid, U(g.c_str()));
        cxwAddAttribute(qkind, U("k"));
        cxwAddText(w, U("\n "));
        for (int i = 0; i < 4; ++i) {
            cxwStartElement(item);
            cxwAddAttribute(id, U(ids[i]));
            cxwAddAttribute(qref, U(g.c_str()));
            cxwAddAttribute(rw, U(texts[i]));
            cxwAddText(w, U(texts[i]));
            cxwEndElement(w);
        }
        cxwStartElement(leaf);
        cxwAddText(w, U("leaf"));
        cxwEndElement(w);
        cxwEndElement(w);
        cxwAddText(w, U("\n"));
    }
    cxwEndElement(w);
    cxwEndDocument(w);
    CALLGRIND_TOGGLE_COLLECT;
}

// The conditions through the C++ interface, as bench/cxx.cpp writes them.
void cxxConditions(const std::vector<std::string> &names, FILE *f, bool typed, bool body) {
    cxw::Writer w;
    const cxw::Element zeda = w.declareElement("ZEDA"), condition = w.declareElement("condition"),
                       paramVector = w.declareElement("paramVector");
    const cxw::Attribute name = w.declareAttribute("name"), classID = w.declareAttribute("classID"),
                         type = w.declareAttribute("type");
    // The typed numbers as data, as a caller's numbers are: constants would
    // let the compiler fold a list into a constant text.
    volatile int classIdSource = 6;
    volatile double offsetSource = 0.0;
    const int classIdValue = classIdSource;
    const double offset = offsetSource;
    w.startDocument(f);
    CALLGRIND_TOGGLE_COLLECT;
    {
        auto root = w.element(zeda);
        w.addText("\n  ");
        for (const std::string &nm : names) {
            if (body) {
                w.element(condition, [&] {
                    w.addAttribute(classID, "6");
                    w.addAttribute(name, nm);
                    for (const char *pv : {"dPosXYZ", "dRotXYZ"}) {
                        w.addText("\n    ");
                        w.element(paramVector, [&] {
                            w.addAttribute(name, pv);
                            w.addAttribute(type, "double");
                            w.addText("0 0 0");
                        });
                    }
                    w.addText("\n  ");
                });
                w.addText("\n  ");
                continue;
            }
            {
                auto c = w.element(condition);
                if (typed)
                    w.addAttribute(classID, classIdValue);
                else
                    w.addAttribute(classID, "6");
                w.addAttribute(name, nm);
                for (const char *pv : {"dPosXYZ", "dRotXYZ"}) {
                    w.addText("\n    ");
                    auto v = w.element(paramVector);
                    w.addAttribute(name, pv);
                    w.addAttribute(type, "double");
                    if (typed)
                        w.addTextList({offset, offset, offset});
                    else
                        w.addText("0 0 0");
                }
                w.addText("\n  ");
            }
            w.addText("\n  ");
        }
    }
    w.endDocument();
    CALLGRIND_TOGGLE_COLLECT;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr,
                     "usage: %s N file|count "
                     "[docs|writers|namespaces|element|fprintf|cxx|cxx-typed|cxx-body]\n",
                     argv[0]);
        return 2;
    }
    long n = std::atol(argv[1]);
    bool file = std::strcmp(argv[2], "file") == 0;
    const char *mode = argc == 4 ? argv[3] : "";
    std::vector<std::string> names;
    for (long i = 0; i < n; ++i)
        names.push_back("PXStation1Layer2Module" + std::to_string(i) + "Sensor7");
    FILE *f = file ? std::fopen("/dev/null", "w") : nullptr;

    if (std::strcmp(mode, "fprintf") == 0) {
        // The benchmark's fprintf writer: one call per condition, nothing
        // checked (file only).
        if (!f) return 2;
        CALLGRIND_TOGGLE_COLLECT;
        std::fputs("<ZEDA>\n  ", f);
        for (const std::string &nm : names)
            std::fprintf(f,
                         "<condition classID=\"6\" name=\"%s\">\n"
                         "    <paramVector name=\"dPosXYZ\" type=\"double\">0 0 0</paramVector>\n"
                         "    <paramVector name=\"dRotXYZ\" type=\"double\">0 0 0</paramVector>\n"
                         "  </condition>\n  ",
                         nm.c_str());
        std::fputs("</ZEDA>", f);
        std::fflush(f);
        CALLGRIND_TOGGLE_COLLECT;
    } else if (std::strcmp(mode, "namespaces") == 0) {
        cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
        namespaces(w, f, names.size());
        cxwDispose(w);
    } else if (std::strncmp(mode, "cxx", 3) == 0) {
        cxxConditions(names, f, std::strcmp(mode, "cxx-typed") == 0,
                      std::strcmp(mode, "cxx-body") == 0);
    } else if (std::strcmp(mode, "writers") == 0) {
        // A new writer for each document: made, its names declared, one
        // document written, disposed.
        CALLGRIND_TOGGLE_COLLECT;
        for (const std::string &nm : names) {
            cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
            smallDoc(w, f, Names(w), nm);
            cxwDispose(w);
        }
        CALLGRIND_TOGGLE_COLLECT;
    } else {
        cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
        Names d(w);
        if (std::strcmp(mode, "docs") == 0) {
            // One document per condition on the one writer.
            CALLGRIND_TOGGLE_COLLECT;
            for (const std::string &nm : names)
                smallDoc(w, f, d, nm);
            CALLGRIND_TOGGLE_COLLECT;
        } else {
            startDoc(w, f);
            CALLGRIND_TOGGLE_COLLECT;
            cxwStartElement(d.zeda);
            cxwAddText(w, U("\n  "));
            if (std::strcmp(mode, "element") == 0)
                for (const std::string &nm : names)
                    wholeCondition(w, d, nm);
            else
                for (const std::string &nm : names)
                    condition(w, d, nm);
            cxwEndElement(w);
            cxwEndDocument(w);
            CALLGRIND_TOGGLE_COLLECT;
        }
        cxwDispose(w);
    }
    if (f) std::fclose(f);
    return 0;
}
