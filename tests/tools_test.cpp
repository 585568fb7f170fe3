// The three condition tools, run as programs (and, for the failure of the
// first declaration, their bodies run in a child process with a writer that
// has no memory left); cxwcanon beside them where a run stops at a failed
// write or for lack of memory.
#include <gtest/gtest.h>

#ifdef CXW_TOOLS_DIR

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "alignment.h"
#include "cxw/cxw.h"
#include "support/alloc.h"
#include "support/oracle.h"
#include "toolFrame.h"
#include "tools.h"

namespace fs = std::filesystem;

namespace {

// ---- Running a tool ---------------------------------------------------------

// Where a child's standard output goes: a file that is read back, /dev/full,
// nowhere (closed), or a terminal (so that it is line-buffered) whose bytes
// are read back unchanged.
enum class Stdout { Capture, DevFull, Closed, Terminal };

struct Outcome {
    int status = -1; // exit status, or 128 + signal
    std::string out, err;
};

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, just as an empty
// file does, which is what inChild relies on when standard output was not captured.
std::string readFile(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
  public:
    TempDir() {
        std::string templ = (fs::path(::testing::TempDir()) / "cxwtools.XXXXXX").string();
        path_ = mkdtemp(&templ[0]) ? templ : "";
        EXPECT_FALSE(path_.empty());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path &path() const { return path_; }
    // The entries of the directory, by name.
    std::set<std::string> names(const fs::path &sub = "") const {
        std::set<std::string> r;
        for (const auto &e : fs::directory_iterator(path_ / sub))
            r.insert(e.path().filename());
        return r;
    }

  private:
    fs::path path_;
};

// Runs `child` in a child process whose working directory is `dir`, with
// standard output captured, on /dev/full or closed, and standard error
// captured or closed.  `child` returns the exit status.
Outcome inChild(const fs::path &dir, Stdout mode, const std::function<int()> &child,
                bool closeStderr = false) {
    TempDir capture;
    const std::string outPath = capture.path() / "stdout", errPath = capture.path() / "stderr";
    std::fflush(nullptr);
    int terminal = -1;
    termios raw{};
    cfmakeraw(&raw);
    const pid_t pid =
        mode == Stdout::Terminal ? forkpty(&terminal, nullptr, &raw, nullptr) : fork();
    if (pid == 0) {
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int out = -1;
        if (mode == Stdout::Capture)
            out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (mode == Stdout::DevFull) out = open("/dev/full", O_WRONLY);
        if (err < 0 || dup2(err, 2) < 0 || chdir(dir.c_str()) != 0) _exit(120);
        if (mode == Stdout::Closed)
            close(1);
        else if (mode != Stdout::Terminal && (out < 0 || dup2(out, 1) < 0))
            _exit(121);
        if (closeStderr) close(2);
        std::exit(child());
    }
    Outcome r;
    EXPECT_LT(0, pid);
    if (pid < 0) return r;
    if (mode == Stdout::Terminal) {
        // Until the child's side is closed (EIO).
        char buf[4096];
        for (ssize_t n; (n = read(terminal, buf, sizeof buf)) != 0;) {
            if (n > 0)
                r.out.append(buf, size_t(n));
            else if (errno != EINTR)
                break;
        }
        close(terminal);
    }
    int ws = 0;
    EXPECT_EQ(pid, waitpid(pid, &ws, 0));
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    if (mode != Stdout::Terminal) r.out = readFile(outPath);
    r.err = readFile(errPath);
    return r;
}

std::string toolPath(const std::string &tool) {
    return std::string(CXW_TOOLS_DIR) + "/" + tool;
}

// Runs a command line (the tool's path, or a wrapper such as strace and its
// arguments, then the tool's path) in `dir`.
Outcome runCommand(const std::vector<std::string> &argv, const fs::path &dir,
                   Stdout mode = Stdout::Capture, bool closeStderr = false) {
    return inChild(
        dir, mode,
        [&] {
            std::vector<char *> args;
            for (const std::string &a : argv)
                args.push_back(const_cast<char *>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            return 127;
        },
        closeStderr);
}

// The input of cxwcanon's runs: a document that its canonical form changes
// (an XML declaration, a comment before the root, attributes out of order,
// CDATA, references, namespace declarations repeated on children), about
// 450 KiB, so that its output takes several writes.
std::string canonInput() {
    std::string d = "<?xml version=\"1.0\"?>\n<!-- conditions -->\n"
                    "<r xmlns=\"urn:r\" xmlns:p=\"urn:p\">\n";
    for (int i = 0; i < 5000; ++i)
        d += "<p:e b=\"" + std::to_string(i) +
             "\" a='x&amp;y' xmlns:p=\"urn:p\">text &#65; <![CDATA[<raw>]]></p:e>\n";
    return d + "</r>\n";
}

// The command line of a tool's run in `dir`: the program, and for cxwcanon
// its input, written into `dir` as in.xml.
std::vector<std::string> toolCommand(const std::string &tool, const fs::path &dir) {
    if (tool != "cxwcanon") return {toolPath(tool)};
    std::ofstream(dir / "in.xml", std::ios::binary) << canonInput();
    return {toolPath(tool), "in.xml"};
}

Outcome runTool(const std::string &tool, const fs::path &dir, Stdout mode = Stdout::Capture,
                bool closeStderr = false) {
    return runCommand(toolCommand(tool, dir), dir, mode, closeStderr);
}

// ---- Reading the output -----------------------------------------------------

bool startsWith(const std::string &s, const std::string &p) {
    return s.compare(0, p.size(), p) == 0;
}
bool endsWith(const std::string &s, const std::string &p) {
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}
size_t count(const std::string &s, const std::string &what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size()))
        ++n;
    return n;
}

// The values that follow each occurrence of `lead` up to the next quote.
std::vector<std::string> valuesAfter(const std::string &doc, const std::string &lead) {
    std::vector<std::string> r;
    for (size_t at = doc.find(lead); at != std::string::npos; at = doc.find(lead, at)) {
        // Moves to the start of the value, from where the next search continues too. Values are
        // returned as written, with escapes such as &amp; left in place.
        at += lead.size();
        r.push_back(doc.substr(at, doc.find('"', at) - at));
    }
    return r;
}

std::vector<std::string> conditionNames(const std::string &doc) {
    return valuesAfter(doc, "<condition classID=\"6\" name=\"");
}
std::vector<std::string> hrefs(const std::string &doc) {
    return valuesAfter(doc, "<conditionref href=\"");
}

// A document of alignment conditions, byte for byte, as the tools lay it out.
std::string conditionsDocument(const std::vector<std::string> &names) {
    // Names are inserted unchanged and must therefore already be escaped. The line break and two
    // spaces after a condition also precede the end tag, so the document ends in "</condition>\n
    // </ZEDA>", and an empty list gives "<ZEDA>\n</ZEDA>".
    std::string d = "<ZEDA>\n";
    for (const std::string &n : names)
        d += "<condition classID=\"6\" name=\"" + n +
             "\">\n    <paramVector name=\"dPosXYZ\" type=\"double\">0 0 0</paramVector>\n"
             "    <paramVector name=\"dRotXYZ\" type=\"double\">0 0 0</paramVector>\n"
             "  </condition>\n  ";
    return d + "</ZEDA>";
}

std::string catalogDocument(const std::string &detector, const std::vector<std::string> &refs) {
    std::string d = "<ZEDA>\n<catalog name=\"" + detector + "\">\n  ";
    for (const std::string &h : refs)
        d += "<conditionref href=\"" + h + "\"></conditionref>\n  ";
    return d + "</catalog>\n</ZEDA>";
}

// Keeps what follows the last newline, even when it is empty, so "a\n" gives "a" and "". A text
// with 97 newlines therefore has 98 entries.
std::vector<std::string> lines(const std::string &s) {
    std::vector<std::string> r;
    size_t from = 0;
    for (size_t nl = s.find('\n'); nl != std::string::npos; nl = s.find('\n', from)) {
        r.push_back(s.substr(from, nl - from));
        from = nl + 1;
    }
    r.push_back(s.substr(from));
    return r;
}

const char *const kPxFiles[] = {"Detectors.xml", "Modules.xml", "Sensors.xml",
                                "AlignmentCatalog.xml"};
const char kPxMessage[] =
    "Written: AlignmentCatalog.xml, Detectors.xml, Modules.xml and Sensors.xml\n\n";

// One normal run of each tool, shared by the tests that read the output.
struct Outputs {
    Outcome px, qw, cond, canon;
    std::map<std::string, std::string> pxFiles;
    std::set<std::string> pxDirectory;
};

const Outputs &outputs() {
    static const Outputs o = [] {
        Outputs r;
        TempDir dir;
        r.px = runTool("pxAlignment", dir.path());
        r.pxDirectory = dir.names();
        for (const char *f : kPxFiles)
            r.pxFiles[f] = readFile(dir.path() / f);
        r.qw = runTool("qwAlignment", dir.path());
        r.cond = runTool("pxCond", dir.path());
        TempDir canonDir;
        r.canon = runTool("cxwcanon", canonDir.path());
        return r;
    }();
    return o;
}

// ---- pxAlignment ------------------------------------------------------------

TEST(PxAlignmentTest, WritesFourFilesAndItsMessage) {
    const Outputs &o = outputs();
    EXPECT_EQ(0, o.px.status);
    EXPECT_EQ(kPxMessage, o.px.out);
    EXPECT_EQ("", o.px.err);
    EXPECT_EQ((std::set<std::string>{"AlignmentCatalog.xml", "Detectors.xml", "Modules.xml",
                                     "Sensors.xml"}),
              o.pxDirectory);
    // The checks common to the four files: canonical form, the root followed by a line break and a
    // tag, and no newline after the root's end tag.
    for (const auto &f : o.pxFiles) {
        EXPECT_TRUE(cxwtest::isCanonical(f.second)) << f.first;
        EXPECT_TRUE(startsWith(f.second, "<ZEDA>\n<")) << f.first;
        EXPECT_FALSE(endsWith(f.second, "\n")) << f.first;
    }
}

TEST(PxAlignmentTest, ConditionFilesHoldEveryLevelInWalkOrder) {
    const auto &files = outputs().pxFiles;
    const std::string &detectors = files.at("Detectors.xml");
    EXPECT_TRUE(startsWith(
        detectors, "<ZEDA>\n<condition classID=\"6\" name=\"PXSystem\">\n    <paramVector "
                   "name=\"dPosXYZ\" type=\"double\">0 0 0</paramVector>\n    <paramVector "
                   "name=\"dRotXYZ\" type=\"double\">0 0 0</paramVector>\n  </condition>\n  "
                   "<condition"));
    EXPECT_TRUE(endsWith(detectors, "</condition>\n  </ZEDA>"));
    const std::vector<std::string> detectorNames = conditionNames(detectors);
    EXPECT_EQ((std::vector<std::string>{"PXSystem", "PXa", "PXb", "PXaXLayer", "PXaULayer",
                                        "PXbVLayer", "PXbXLayer"}),
              detectorNames);

    // Each file is exactly its conditions, laid out the same way.
    const std::vector<std::string> modules = conditionNames(files.at("Modules.xml"));
    const std::vector<std::string> sensors = conditionNames(files.at("Sensors.xml"));
    EXPECT_EQ(conditionsDocument(detectorNames), detectors);
    EXPECT_EQ(conditionsDocument(modules), files.at("Modules.xml"));
    EXPECT_EQ(conditionsDocument(sensors), files.at("Sensors.xml"));

    // Module names: layer (9 bytes), region, "Module" and position, half.
    ASSERT_EQ(128u, modules.size());
    EXPECT_EQ("PXaXLayerR1Module1T", modules.front());
    EXPECT_EQ("PXbXLayerR3Module6B", modules.back());
    EXPECT_EQ(128u, std::set<std::string>(modules.begin(), modules.end()).size());
    std::map<std::string, int> perLayer;
    std::map<std::string, char> lastPosition; // by station and region
    for (size_t i = 0; i < modules.size(); ++i) {
        const std::string &m = modules[i];
        ASSERT_EQ(19u, m.size()) << m;
        EXPECT_EQ("Module", m.substr(11, 6)) << m;
        ++perLayer[m.substr(0, 9)];
        // Halves come T then B, on the same position.
        EXPECT_EQ(i % 2 ? 'B' : 'T', m[18]) << m;
        if (i % 2) {
            EXPECT_EQ(modules[i - 1].substr(0, 18), m.substr(0, 18));
        }
        if (i > 0 && m.substr(0, 9) == modules[i - 1].substr(0, 9)) {
            EXPECT_LE(modules[i - 1].substr(9, 9), m.substr(9, 9))
                << "region/position order at " << m;
        }
        char &last = lastPosition[m.substr(0, 3) + m.substr(9, 2)];
        last = std::max(last, m[17]);
    }
    EXPECT_EQ((std::map<std::string, int>{
                  {"PXaULayer", 30}, {"PXaXLayer", 30}, {"PXbVLayer", 34}, {"PXbXLayer", 34}}),
              perLayer);
    EXPECT_EQ((std::map<std::string, char>{{"PXaR1", '6'},
                                           {"PXaR2", '3'},
                                           {"PXaR3", '6'},
                                           {"PXbR1", '6'},
                                           {"PXbR2", '5'},
                                           {"PXbR3", '6'}}),
              lastPosition);
    std::vector<std::string> layersSeen;
    for (const std::string &m : modules)
        if (layersSeen.empty() || layersSeen.back() != m.substr(0, 9))
            layersSeen.push_back(m.substr(0, 9));
    EXPECT_EQ(std::vector<std::string>(detectorNames.begin() + 3, detectorNames.end()), layersSeen);
    EXPECT_EQ(std::find(modules.begin(), modules.end(), "PXaXLayerR2Module3B") + 1,
              std::find(modules.begin(), modules.end(), "PXaXLayerR3Module1T"));

    // Sensors: each module with its seven sensors, in module order.
    ASSERT_EQ(896u, sensors.size());
    for (size_t i = 0; i < sensors.size(); ++i)
        ASSERT_EQ(modules[i / 7] + "Sensor" + std::to_string(i % 7 + 1), sensors[i]);
    for (const auto &f : files)
        EXPECT_EQ(std::string::npos, f.second.find("Module7")) << f.first;
}

TEST(PxAlignmentTest, CatalogListsEachModuleWithItsSensors) {
    const auto &files = outputs().pxFiles;
    const std::string &catalog = files.at("AlignmentCatalog.xml");
    EXPECT_TRUE(startsWith(catalog,
                           "<ZEDA>\n<catalog name=\"PX\">\n  <conditionref "
                           "href=\"Alignment/Detectors.xml#PXSystem\"></conditionref>\n  "));
    EXPECT_TRUE(endsWith(catalog, "</conditionref>\n  </catalog>\n</ZEDA>"));

    std::vector<std::string> expected;
    for (const std::string &d : conditionNames(files.at("Detectors.xml")))
        expected.push_back("Alignment/Detectors.xml#" + d);
    const std::vector<std::string> sensors = conditionNames(files.at("Sensors.xml"));
    const std::vector<std::string> modules = conditionNames(files.at("Modules.xml"));
    for (size_t m = 0; m < modules.size(); ++m) {
        expected.push_back("Alignment/Modules.xml#" + modules[m]);
        for (size_t s = 7 * m; s < 7 * m + 7 && s < sensors.size(); ++s)
            expected.push_back("Alignment/Sensors.xml#" + sensors[s]);
    }
    ASSERT_EQ(1031u, expected.size());
    EXPECT_EQ(expected, hrefs(catalog));
    EXPECT_EQ(catalogDocument("PX", expected), catalog);
    EXPECT_EQ("Alignment/Modules.xml#PXaXLayerR1Module1T", expected[7]);
    EXPECT_EQ("Alignment/Sensors.xml#PXaXLayerR1Module1TSensor7", expected[14]);
    EXPECT_EQ("Alignment/Modules.xml#PXaXLayerR1Module1B", expected[15]);
}

// ---- The alignment condition -------------------------------------------------

TEST(AlignmentConditionTest, LaterCallsReuseTheDeclarationsAndNamesAreEscaped) {
    cxw_test::CountingAlloc mem;
    const cxwWriter writer = mem.newWriter();
    ASSERT_NE(nullptr, writer);
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    ASSERT_NE(nullptr, f);
    {
        tools::Frame frame(writer);
        frame.startDocument(tools::Output{f, "memory"}, frame.declareElement("ZEDA"));
        makeAlignmentCondition(frame, "a<&\"b");
        const long allocs = mem.allocs;
        makeAlignmentCondition(frame, "");
        EXPECT_EQ(allocs, mem.allocs) << "the second condition allocated";
        frame.endElement();
        frame.endDocument(); // closes f
    }
    const std::string doc(buf, len);
    std::free(buf);
    cxwDispose(writer);
    EXPECT_EQ(conditionsDocument({"a&lt;&amp;&quot;b", ""}), doc);
}

// ---- qwAlignment ------------------------------------------------------------

TEST(QwAlignmentTest, WritesConditionsAndCatalogWithTrailers) {
    const Outcome &r = outputs().qw;
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
    const size_t split = r.out.find("</ZEDA> \n\n");
    ASSERT_NE(std::string::npos, split);
    const std::string conditions = r.out.substr(0, split + 7);
    const std::string catalog = r.out.substr(split + 10, r.out.size() - split - 13);
    EXPECT_EQ(conditions + " \n\n" + catalog + " \n\n", r.out);

    const std::vector<std::string> names = conditionNames(conditions);
    ASSERT_EQ(400u, names.size());
    EXPECT_EQ(400u, std::set<std::string>(names.begin(), names.end()).size());
    EXPECT_EQ(conditionsDocument(names), conditions);
    EXPECT_EQ(
        (std::vector<std::string>{"QWSystem", "QWT1", "QWT2", "QWT3", "QWT1TopBox", "QWT1BottomBox",
                                  "QWT1LeftBox", "QWT1RightBox", "QWT2TopBox"}),
        std::vector<std::string>(names.begin(), names.begin() + 9));
    EXPECT_EQ("QWT3RightBox", names[15]);
    EXPECT_EQ((std::vector<std::string>{"QWT1TopLayerX1", "QWT1TopLayerU", "QWT1TopLayerV",
                                        "QWT1TopLayerX2"}),
              std::vector<std::string>(names.begin() + 16, names.begin() + 20));
    EXPECT_EQ("QWT3RightLayerX2", names[63]);
    EXPECT_EQ("QWT1TopLayerX1Ladder1", names[64]);
    EXPECT_EQ("QWT3RightLayerX2Ladder7", names.back());
    size_t ladders = 0;
    for (const std::string &n : names) {
        EXPECT_FALSE(n.find("Box") != std::string::npos && n.find("Layer") != std::string::npos)
            << n;
        ladders += n.find("Ladder") != std::string::npos;
    }
    EXPECT_EQ(336u, ladders);

    std::vector<std::string> refs;
    for (const std::string &n : names)
        refs.push_back("Alignment/Detectors.xml#" + n);
    EXPECT_EQ(catalogDocument("QW", refs), catalog);
    for (const std::string &doc : {conditions, catalog})
        EXPECT_TRUE(cxwtest::isCanonical(doc));
}

// ---- pxCond -----------------------------------------------------------------

// Region and hybrid of a packed identifier, as the summary shows them.
std::string pairOf(unsigned long id) {
    // Bits 15 to 17 hold the first number and bits 10 to 14 the second. For 2393088 the low 18
    // bits are 33792 = 32768 + 1024, which gives (1,1); an identifier of 0 gives (0,0).
    return "(" + std::to_string(id >> 15 & 7) + "," + std::to_string(id >> 10 & 31) + ")";
}

TEST(PxCondTest, WritesTheReadoutMapAndItsSummary) {
    const Outcome &r = outputs().cond;
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(97u, count(r.out, "\n"));
    ASSERT_TRUE(endsWith(r.out, "\\\\ \\hline\n"));
    const std::vector<std::string> l = lines(r.out); // l[n - 1] is line n
    ASSERT_EQ(98u, l.size());

    const std::map<int, std::string> fixed = {
        {1, "<ZEDA>"},
        {2, "<catalog name=\"PX\">"},
        {3, "<condition name=\"ReadoutMap\">"},
        {4, "<paramVector comment=\"List of layers\" name=\"layers\" type=\"string\"> PXaXMap "
            "PXaUMap PXbVMap PXbXMap</paramVector>"},
        {5, "<param comment=\"# hybrids per Brenn board\" name=\"hybridsPerBoard\" "
            "type=\"int\">6</param>"},
        {6, "<param comment=\"# of regions A\" name=\"nRegionsInPXa\" type=\"int\">2</param>"},
        {7, "<paramVector comment=\"# Brenn boards per layer\" name=\"nBoardsPerLayer\" "
            "type=\"int\">11 11 13 13</paramVector>"},
        {8, "<paramVector comment=\"Readout Mapping for PXaX\" name=\"PXaXMap\" type=\"int\">"},
        {9, " 2393088 2397184 2401280 2405376 2409472 2413568 "},
        {20, ""},
        {21, "</paramVector>"},
        {22, "<paramVector comment=\"Readout Mapping for PXaU\" name=\"PXaUMap\" type=\"int\">"},
        {23, " 2655232 2659328 2663424 2667520 2671616 2675712 "},
        {34, ""},
        {35, "</paramVector>"},
        {36, "<paramVector comment=\"Readout Mapping for PXbV\" name=\"PXbVMap\" type=\"int\">"},
        {37, " 4490240 4494336 4498432 4502528 4506624 4510720 "},
        {41, " 4523008 4524032 0000000 4525056 4526080 0000000 "},
        {50, ""},
        {51, "</paramVector>"},
        {52, "<paramVector comment=\"Readout Mapping for PXbX\" name=\"PXbXMap\" type=\"int\">"},
        {53, " 4752384 4756480 4760576 4764672 4768768 4772864 "},
        {65, " 4820992 4825088 4829184 4833280 4837376 4841472 "},
        {66, ""},
        {67, "</paramVector>"},
        {68, ""},
        {69, "</condition>"},
        {70, "</catalog>"},
        {71, "</ZEDA> "},
        {72, ""},
        {73, "0 & (1,1)  & (1,5)  & (1,9)  & (1,13)  & (1,17)  & (1,21) \\\\ \\hline"},
        {84, ""},
        {89, "4 & (2,1)  & (2,2)  & (0,0)  & (2,3)  & (2,4)  & (0,0) \\\\ \\hline"},
        {98, ""},
    };
    for (const auto &f : fixed)
        EXPECT_EQ(f.second, l[f.first - 1]) << "line " << f.first;

    const std::string document = r.out.substr(0, r.out.find("</ZEDA>") + 7);
    EXPECT_TRUE(cxwtest::isCanonical(document));

    // The four maps: first line of each, boards, and the summary rows that
    // describe the same hybrids.
    struct Map {
        int firstLine, boards, summaryLine;
        unsigned long base;
    };
    const Map maps[] = {
        {9, 11, 73, 2359296}, {23, 11, 73, 2621440}, {37, 13, 85, 4456448}, {53, 13, 85, 4718592}};
    std::vector<std::vector<unsigned long>> values;
    for (const Map &m : maps) {
        values.emplace_back();
        for (int b = 0; b < m.boards; ++b) {
            const std::string &line = l[m.firstLine - 1 + b];
            ASSERT_EQ(49u, line.size()) << line; // six " nnnnnnn" and " "
            std::istringstream in(line);
            std::string row = std::to_string(b);
            for (int slot = 0; slot < 6; ++slot) {
                std::string word;
                in >> word;
                ASSERT_EQ(7u, word.size()) << line;
                const unsigned long id = std::stoul(word);
                values.back().push_back(id);
                if (id != 0) {
                    EXPECT_EQ(m.base, id & ~0x3FFFFul) << line;
                }
                row += " & " + pairOf(id) + " ";
            }
            EXPECT_EQ(row + "\\\\ \\hline", l[m.summaryLine - 1 + b]);
        }
    }
    // Zero only in slots 2 and 5 of boards 4 and 8 of station b; the layers
    // of a station differ by the layer field alone.
    for (size_t map = 0; map < 4; ++map)
        for (size_t k = 0; k < values[map].size(); ++k) {
            const bool empty = map >= 2 && (k == 26 || k == 29 || k == 50 || k == 53);
            EXPECT_EQ(empty, values[map][k] == 0) << "map " << map << " entry " << k;
            if (map % 2) {
                EXPECT_EQ(values[map - 1][k] + (empty ? 0 : 262144), values[map][k]);
            }
        }
}

// ---- All tools --------------------------------------------------------------

TEST(ToolsTest, RunsAreRepeatableAndOverwriteOldFiles) {
    const Outputs &first = outputs();
    TempDir dir;
    for (const char *f : kPxFiles)
        std::ofstream(dir.path() / f) << std::string(2000000, 'x');
    const Outcome px = runTool("pxAlignment", dir.path());
    EXPECT_EQ(first.px.out, px.out);
    for (const char *f : kPxFiles)
        EXPECT_EQ(first.pxFiles.at(f), readFile(dir.path() / f)) << f;
    EXPECT_EQ(first.qw.out, runTool("qwAlignment", dir.path()).out);
    EXPECT_EQ(first.cond.out, runTool("pxCond", dir.path()).out);
}

// The condition tools' command line: --help says what the tool writes and
// where, --version gives the project's version, both on standard output
// alone; any other command line is refused with the usage on standard error
// and status 2.  None of them runs the tool: no file appears, nothing else
// is written.
TEST(ToolsTest, CommandLineHelpVersionAndRefusals) {
    const struct {
        const char *name;
        std::vector<std::string> outputs; // what --help must name
    } tools[] = {
        {"pxAlignment",
         {"Detectors.xml", "Modules.xml", "Sensors.xml", "AlignmentCatalog.xml",
          "current directory", "standard output", "pxAlignment: oops ERROR"}},
        {"qwAlignment", {"standard output", "two", "catalog", "qwAlignment: oops ERROR"}},
        {"pxCond", {"standard output", "summary", "pxCond: oops ERROR"}},
    };
    const std::vector<std::vector<std::string>> refused = {
        {"-h"}, {"help"}, {"--Help"},           {"--help=x"},       {"--versio"}, {""},
        {"-"},  {"--"},   {"--help", "--help"}, {"--version", "x"}, {"x", "y"},   {"a\x1b[2Jb"}};
    for (const auto &tool : tools) {
        const std::string usage = std::string("Usage: ") + tool.name + " [--help | --version]\n";
        auto run = [&](const std::vector<std::string> &args, const TempDir &dir,
                       Stdout mode = Stdout::Capture) {
            std::vector<std::string> argv = {toolPath(tool.name)};
            argv.insert(argv.end(), args.begin(), args.end());
            return runCommand(argv, dir.path(), mode);
        };
        {
            TempDir dir;
            const Outcome r = run({"--help"}, dir);
            EXPECT_EQ(0, r.status) << tool.name;
            EXPECT_TRUE(startsWith(r.out, usage + "\n")) << r.out;
            for (const std::string &o : tool.outputs)
                EXPECT_NE(std::string::npos, r.out.find(o)) << tool.name << " --help: " << o;
            EXPECT_NE(std::string::npos, r.out.find("--version")) << r.out;
            EXPECT_EQ("", r.err) << tool.name;
            EXPECT_TRUE(dir.names().empty()) << tool.name << " --help";
        }
        {
            TempDir dir;
            const Outcome r = run({"--version"}, dir);
            EXPECT_EQ(0, r.status) << tool.name;
            EXPECT_EQ(std::string(tool.name) + " (cxw) " + CXW_TOOLS_VERSION + "\n", r.out);
            EXPECT_EQ("", r.err) << tool.name;
            EXPECT_TRUE(dir.names().empty()) << tool.name << " --version";
        }
        for (const char *option : {"--help", "--version"}) {
            TempDir dir;
            const Outcome r = run({option}, dir, Stdout::DevFull);
            EXPECT_EQ(1, r.status) << tool.name << " " << option;
            EXPECT_EQ(std::string(tool.name) +
                          ": oops ERROR I/O error: standard output: No space left on device\n",
                      r.err)
                << tool.name << " " << option;
        }
        for (const auto &args : refused) {
            TempDir dir;
            const Outcome r = run(args, dir);
            std::string what = tool.name;
            for (const std::string &a : args)
                what += " '" + a + "'";
            EXPECT_EQ(2, r.status) << what;
            EXPECT_EQ("", r.out) << what;
            EXPECT_TRUE(dir.names().empty()) << what;
            const std::vector<std::string> l = lines(r.err);
            ASSERT_EQ(4u, l.size()) << what << ": " << r.err;
            EXPECT_EQ(args.size() > 1 ? std::string(tool.name) + ": too many arguments"
                                      : std::string(tool.name) + ": unknown argument '" +
                                            (args[0] == "a\x1b[2Jb" ? "a\\x1B[2Jb" : args[0]) + "'",
                      l[0])
                << what;
            EXPECT_EQ(usage, l[1] + "\n") << what;
            EXPECT_EQ(std::string("Run '") + tool.name + " --help' for what it writes.", l[2])
                << what;
        }
    }
}

// A writer whose every allocation after creation fails.
void *heapAlloc(void *, int n) {
    return std::malloc(n);
}
void heapFree(void *, void *p) {
    std::free(p);
}
void *noAlloc(void *, int) {
    return nullptr;
}
cxwWriter starvedWriter() {
    cxwWriter s = cxwNew(heapAlloc, heapFree, nullptr);
    if (s) {
        cxwSetAlloc(s, noAlloc);
        cxw_test::useUpDeclarationRoom(s);
    }
    return s;
}

} // namespace

// What a child process sets aside stays reachable until it exits, as the
// tools' own writer does (for the leak checkers); with external linkage, so
// that no store to them is optimized away.
cxwWriter toolsTestSetAside[2];
cxw_test::CountingAlloc *toolsTestAllocator;

namespace {

cxwWriter *const setAside = toolsTestSetAside;

// Makes `replacement` the alignment tools' writer.
void useWriter(cxwWriter replacement) {
    // Runs in the forked child, so the exchange does not reach the w of the test process.
    setAside[0] = w;
    w = replacement;
}

int pxCondStarved() {
    // runPxCond receives its writer as an argument, so the global w is not exchanged here.
    setAside[1] = starvedWriter();
    return runPxCond(setAside[1]);
}

TEST(ToolsTest, NoMemoryForTheWriterOrItsFirstDeclaration) {
    struct Case {
        const char *tool, *what;
        std::function<int()> body;
    };
    const Case cases[] = {
        {"pxAlignment", "no writer",
         [] {
             useWriter(nullptr);
             return runPxAlignment();
         }},
        {"pxAlignment", "first declaration",
         [] {
             useWriter(starvedWriter());
             return runPxAlignment();
         }},
        {"qwAlignment", "no writer",
         [] {
             useWriter(nullptr);
             return runQwAlignment();
         }},
        {"qwAlignment", "first declaration",
         [] {
             useWriter(starvedWriter());
             return runQwAlignment();
         }},
        {"pxCond", "no writer", [] { return runPxCond(nullptr); }},
        {"pxCond", "first declaration", pxCondStarved},
    };
    for (const Case &c : cases) {
        TempDir dir;
        const Outcome r = inChild(dir.path(), Stdout::Capture, [&] {
            tools::programName = c.tool; // as the program's main sets it
            return c.body();
        });
        EXPECT_EQ(1, r.status) << c.tool << ", " << c.what;
        EXPECT_EQ(std::string(c.tool) + ": oops ERROR Memory allocation failed\n", r.err)
            << c.tool << ", " << c.what;
        EXPECT_EQ("", r.out) << c.tool << ", " << c.what;
        EXPECT_TRUE(dir.names().empty()) << c.tool << ", " << c.what;
    }
}

TEST(ToolsTest, UnusableStandardOutputEndsTheRunNamingIt) {
    const struct {
        Stdout mode;
        const char *how, *reason;
    } modes[] = {{Stdout::DevFull, "/dev/full", "No space left on device"},
                 {Stdout::Closed, "closed", "Bad file descriptor"}};
    for (const char *tool : {"pxAlignment", "qwAlignment", "pxCond"})
        for (const auto &m : modes) {
            TempDir dir;
            const Outcome r = runTool(tool, dir.path(), m.mode);
            EXPECT_EQ(1, r.status) << tool << ", " << m.how;
            EXPECT_EQ(std::string(tool) + ": oops ERROR I/O error: standard output: " + m.reason +
                          "\n",
                      r.err)
                << tool << ", " << m.how;
        }
}

TEST(ToolsTest, PxAlignmentKeepsItsFilesOffClosedStandardStreams) {
    // Opened on the descriptor of a closed standard error, Detectors.xml
    // would receive the error line about Modules.xml.
    TempDir dir;
    // A directory under this name cannot be opened for writing, so the tool fails right after
    // Detectors.xml and has an error line to print.
    fs::create_directory(dir.path() / "Modules.xml");
    EXPECT_EQ(1, runTool("pxAlignment", dir.path(), Stdout::Capture, true).status);
    // Compared with a normal run, since a stray error line would show up as extra bytes in the
    // file.
    EXPECT_EQ(outputs().pxFiles.at("Detectors.xml"), readFile(dir.path() / "Detectors.xml"));
}

// What pxAlignment leaves when its run ended at output `failed` (a file
// name, or "standard output" after all four files): the files up to the
// failed one, those before it complete; the failed one, when it is a file,
// complete (`failedWhole`) or the beginning of its clean content and no more.
void expectPxFilesUpTo(const TempDir &dir, const std::string &failed, bool failedWhole,
                       const std::string &what) {
    const size_t bad = std::find(kPxFiles, kPxFiles + 4, failed) - kPxFiles;
    EXPECT_EQ(std::set<std::string>(kPxFiles, kPxFiles + std::min<size_t>(bad + 1, 4)), dir.names())
        << what;
    for (size_t i = 0; i < std::min<size_t>(bad, 4); ++i)
        EXPECT_EQ(outputs().pxFiles.at(kPxFiles[i]), readFile(dir.path() / kPxFiles[i])) << what;
    if (bad < 4 && fs::is_regular_file(fs::symlink_status(dir.path() / failed))) {
        const std::string part = readFile(dir.path() / failed),
                          whole = outputs().pxFiles.at(failed);
        if (failedWhole)
            EXPECT_EQ(whole, part) << what;
        else
            EXPECT_TRUE(part.size() < whole.size() && startsWith(whole, part)) << what;
    }
}

TEST(ToolsTest, PxAlignmentStopsAtAFileThatFails) {
    for (const char *bad : kPxFiles)
        for (bool full : {false, true}) {
            TempDir dir;
            if (full)
                fs::create_symlink("/dev/full", dir.path() / bad);
            else
                fs::create_directory(dir.path() / bad);
            const Outcome r = runTool("pxAlignment", dir.path());
            const std::string what = std::string(bad) + (full ? " on a full disk" : " a directory");
            EXPECT_EQ(1, r.status) << what;
            EXPECT_EQ(full ? "pxAlignment: oops ERROR I/O error: " + std::string(bad) +
                                 ": No space left on device\n"
                           : "pxAlignment: oops ERROR cannot open " + std::string(bad) +
                                 ": Is a directory\n",
                      r.err);
            EXPECT_EQ("", r.out) << what;
            expectPxFilesUpTo(dir, bad, false, what);
        }
}

// ---- A failure at every write -----------------------------------------------

// The condition tools' line for a failed output and for memory running out.
std::string oopsOutput(const std::string &tool, const std::string &where,
                       const std::string &reason) {
    return tool + ": oops ERROR I/O error: " + where + ": " + reason + "\n";
}
bool oopsMemory(const std::string &tool, const std::string &err) {
    return err == tool + ": oops ERROR Memory allocation failed\n";
}

// cxwcanon's: memory may run out in the parser, at a place in the input.
std::string canonOutput(const std::string &, const std::string &where, const std::string &reason) {
    return "cxwcanon: " + where + ": I/O error (" + reason + ")\n";
}
bool canonMemory(const std::string &, const std::string &err) {
    return startsWith(err, "cxwcanon: ") && endsWith(err, "Memory allocation failed\n") &&
           count(err, "\n") == 1;
}

const struct {
    const char *name;
    Outcome Outputs::*clean;
    std::string (*outputLine)(const std::string &tool, const std::string &where,
                              const std::string &reason);
    bool (*memoryLine)(const std::string &tool, const std::string &err);
} kTools[] = {{"pxAlignment", &Outputs::px, oopsOutput, oopsMemory},
              {"qwAlignment", &Outputs::qw, oopsOutput, oopsMemory},
              {"pxCond", &Outputs::cond, oopsOutput, oopsMemory},
              {"cxwcanon", &Outputs::canon, canonOutput, canonMemory}};

// The output of each call of `syscall` ("write" or "close") in a run, in
// order: "standard output", a file name, or "" for a descriptor the tool did
// not open as an output (such as a pipe of the sanitizer's runtime); from
// strace's trace of the run's openat, write and close calls.
std::vector<std::string> outputsOf(const std::string &trace, const std::string &syscall) {
    std::map<int, std::string> fds = {{1, "standard output"}, {2, "standard error"}};
    std::vector<std::string> r;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        // openat(AT_FDCWD, "Modules.xml", O_WRONLY|O_CREAT|O_TRUNC, 0666) = 3
        // write(3, "<ZEDA>\n<condition classID=\"6\" n"..., 4096) = 4096
        const std::string call = line.substr(0, line.find('('));
        if (call == "openat" && line.find("O_WRONLY") != std::string::npos) {
            const size_t from = line.find('"') + 1, result = line.rfind(" = ");
            fds[std::atoi(line.c_str() + result + 3)] =
                line.substr(from, line.find('"', from) - from);
        } else if (call == "write" || call == "close") {
            const int fd = std::atoi(line.c_str() + call.size() + 1);
            if (call == syscall) r.push_back(fds.count(fd) ? fds[fd] : "");
            if (call == "close") fds.erase(fd);
        }
    }
    return r;
}

// Every write and every close of an output of each tool (cxwcanon's too)
// fails in turn, once
// (the next call would succeed): the run ends there with the error line
// naming that output and the system's reason, what was written is the
// beginning of a clean run's output, and pxAlignment opens no file after the
// failed one.  strace injects the failures into the real programs.  Standard
// output is a file, then a terminal: there it is line-buffered, and the C
// library takes a line whose write failed as written (writes other than to
// standard output are the same as before, and of qwAlignment's 2,000 lines
// 100 spread over the run fail).
TEST(ToolsTest, EveryToolStopsAtItsFirstFailedWriteOrClose) {
    TempDir here;
    if (runCommand({"strace", "-V"}, here.path()).status != 0)
        GTEST_SKIP() << "strace is not installed";
    // A process under strace cannot be stopped by the leak checker.
    const std::vector<std::string> strace = {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-o"};
    const struct {
        const char *call, *error, *reason;
    } failures[] = {{"write", "ENOSPC", "No space left on device"},
                    {"close", "EIO", "Input/output error"}};
    for (const auto &tool : kTools)
        for (Stdout mode : {Stdout::Capture, Stdout::Terminal}) {
            const bool terminal = mode == Stdout::Terminal;
            const std::string run = std::string(tool.name) + (terminal ? " on a terminal" : "");
            const std::string &clean = (outputs().*tool.clean).out;
            const std::string log = (here.path() / tool.name).string();
            TempDir dir;
            std::vector<std::string> traced = strace;
            for (const std::string &a :
                 {log, std::string("-e"), std::string("trace=openat,write,close")})
                traced.push_back(a);
            for (const std::string &a : toolCommand(tool.name, dir.path()))
                traced.push_back(a);
            const Outcome r = runCommand(traced, dir.path(), mode);
            ASSERT_EQ(0, r.status) << run << " under strace: " << r.err;
            ASSERT_EQ(clean, r.out) << run << " under strace";

            for (const auto &failure : failures) {
                const std::vector<std::string> calls = outputsOf(readFile(log), failure.call);
                EXPECT_EQ(0, std::count(calls.begin(), calls.end(), "standard error")) << run;
                std::vector<size_t> points; // 1-based, as strace counts
                for (size_t n = 1; n <= calls.size(); ++n)
                    if (!calls[n - 1].empty() && (!terminal || calls[n - 1] == "standard output"))
                        points.push_back(n);
                if (points.empty()) continue;
                std::printf("[ figures  ] %s: %zu %s calls on its outputs\n", run.c_str(),
                            points.size(), failure.call);
                const size_t most = terminal ? 100 : points.size();
                for (size_t i = 0; i < std::min(most, points.size()); ++i) {
                    const size_t n =
                        points[i * (points.size() - 1) / std::max<size_t>(most - 1, 1)];
                    const std::string &where = calls[n - 1];
                    std::vector<std::string> failing = strace;
                    for (const std::string &a : {std::string("/dev/null"), std::string("-e"),
                                                 std::string("inject=") + failure.call + ":error=" +
                                                     failure.error + ":when=" + std::to_string(n)})
                        failing.push_back(a);
                    TempDir d;
                    for (const std::string &a : toolCommand(tool.name, d.path()))
                        failing.push_back(a);
                    const Outcome f = runCommand(failing, d.path(), mode);
                    const std::string what = run + ", " + failure.call + " " + std::to_string(n) +
                                             " of " + std::to_string(calls.size()) + " (" + where +
                                             ")";
                    EXPECT_EQ(1, f.status) << what;
                    EXPECT_EQ(tool.outputLine(tool.name, where, failure.reason), f.err) << what;
                    EXPECT_TRUE(f.out.size() < clean.size() && startsWith(clean, f.out)) << what;
                    if (tool.name == std::string("pxAlignment"))
                        expectPxFilesUpTo(d, where, failure.call == std::string("close"), what);
                }
            }
        }
}

// ---- Running out of memory --------------------------------------------------

// What pxAlignment leaves when its run ended in the file it opened last:
// the files before it complete, that one the beginning of its clean content
// (or no file, when the run ended before the first was opened).
void expectPxFilesUpToTheLast(const TempDir &dir, const std::string &what) {
    const std::set<std::string> names = dir.names();
    if (names.empty()) return;
    size_t last = 0;
    while (last + 1 < 4 && names.count(kPxFiles[last + 1]))
        ++last;
    expectPxFilesUpTo(dir, kPxFiles[last], false, what);
}

// The writer's k-th allocation refused, for every allocation of a clean run
// of each tool (those of the alignment tools' first condition come after
// their document has started): the run ends at the call that needed it, with
// the memory line and status 1, and what it wrote is the beginning of a clean
// run's output.
TEST(ToolsTest, EveryToolStopsWhenItsWriterRunsOutOfMemory) {
    const struct {
        const char *name;
        Outcome Outputs::*clean;
        int (*body)(cxwWriter);
    } bodies[] = {
        {"pxAlignment", &Outputs::px,
         [](cxwWriter m) {
             useWriter(m);
             return runPxAlignment();
         }},
        {"qwAlignment", &Outputs::qw,
         [](cxwWriter m) {
             useWriter(m);
             return runQwAlignment();
         }},
        {"pxCond", &Outputs::cond, [](cxwWriter m) { return runPxCond(m); }},
    };
    for (const auto &b : bodies) {
        const std::string &clean = (outputs().*b.clean).out;
        long k = 1;
        for (;; ++k) {
            ASSERT_LT(k, 1000) << b.name << " never ran clean";
            TempDir dir;
            const Outcome r = inChild(dir.path(), Stdout::Capture, [&] {
                tools::programName = b.name; // as the program's main sets it
                toolsTestAllocator = new cxw_test::CountingAlloc;
                toolsTestAllocator->failAt = k;
                setAside[1] = toolsTestAllocator->newWriter();
                return b.body(setAside[1]);
            });
            const std::string what = std::string(b.name) + ", allocation " + std::to_string(k);
            if (r.status == 0) {
                EXPECT_EQ(clean, r.out) << what;
                break;
            }
            EXPECT_EQ(1, r.status) << what;
            EXPECT_EQ(std::string(b.name) + ": oops ERROR Memory allocation failed\n", r.err)
                << what;
            EXPECT_TRUE(r.out.size() < clean.size() && startsWith(clean, r.out)) << what;
            if (b.name == std::string("pxAlignment")) expectPxFilesUpToTheLast(dir, what);
        }
        std::printf("[ figures  ] %s: %ld writer allocations, each refused\n", b.name, k - 1);
    }
}

// Each tool (cxwcanon too) under address-space limits (set by prlimit,
// which then starts the tool) from the least that lets it finish down to
// where it no longer starts (the dynamic loader gives up, exit 127): every
// run either writes the clean output or ends with its memory line and status
// 1, its output the beginning of the clean one.
TEST(ToolsTest, EveryToolEndsCleanlyWhenMemoryRunsOut) {
#if defined(CXW_COVERAGE)
    GTEST_SKIP() << "the coverage counters need memory of their own to be written at exit";
#elif defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs an unlimited address space";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer needs an unlimited address space";
#endif
#endif
    TempDir here;
    if (runCommand({"prlimit", "--version"}, here.path()).status != 0)
        GTEST_SKIP() << "prlimit is not installed";
    const unsigned long page = 4096;
    for (const auto &tool : kTools) {
        const std::string &clean = (outputs().*tool.clean).out;
        auto run = [&](unsigned long limit) {
            TempDir dir;
            std::vector<std::string> limited = {"prlimit", "--as=" + std::to_string(limit)};
            for (const std::string &a : toolCommand(tool.name, dir.path()))
                limited.push_back(a);
            return runCommand(limited, dir.path());
        };
        // The least limit, to a page, at which the run is clean.
        unsigned long fails = page, works = 1ul << 30;
        ASSERT_EQ(0, run(works).status) << tool.name;
        while (works - fails > page) {
            const unsigned long mid = (fails + works) / 2 / page * page;
            const Outcome r = run(mid);
            (r.status == 0 && r.out == clean ? works : fails) = mid;
        }
        int oopses = 0, notStarted = 0;
        const unsigned long lowest = works > 4096 * page ? works - 4096 * page : page;
        for (unsigned long limit = works; limit > lowest && notStarted < 32; limit -= page) {
            const Outcome r = run(limit);
            const std::string what = std::string(tool.name) + " in " +
                                     std::to_string(limit / 1024) + " KiB: status " +
                                     std::to_string(r.status) + ", " + r.err;
            // 126: the kernel could not start it either.
            if ((r.status == 127 || r.status == 126) && !tool.memoryLine(tool.name, r.err)) {
                ++notStarted;
                continue;
            }
            notStarted = 0;
            if (r.status == 0) {
                EXPECT_EQ(clean, r.out) << what;
                continue;
            }
            ++oopses;
            EXPECT_EQ(1, r.status) << what;
            EXPECT_TRUE(tool.memoryLine(tool.name, r.err)) << what;
            EXPECT_TRUE(startsWith(clean, r.out)) << what;
        }
        EXPECT_EQ(32, notStarted) << tool.name << " still starts 16 MiB below its clean limit";
        std::printf(
            "[ figures  ] %s: clean from %lu KiB; %d limits below ended in the memory line\n",
            tool.name, works / 1024, oopses);
        EXPECT_GT(oopses, 0) << tool.name << ": no limit let it start and then run out";
    }
}

} // namespace

#else
TEST(ToolsTest, NeedsTheTools) {
    GTEST_SKIP() << "tools are not built";
}
#endif
