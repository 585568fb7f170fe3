// pxCond: the readout map of detector PX (the channel identifiers of the
// hybrids that each readout board reads) as one condition document on
// standard output, followed by a summary table of the same mapping.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <boost/assign/std/vector.hpp>
#include <boost/lexical_cast.hpp>

#include "KZChannelID.h"
#include "toolFrame.h"
#include "tools.h"

using namespace boost::assign;
using Korvo::KZChannelID;

namespace {

typedef std::vector<std::int32_t> Table;

// The tables below are laid out six entries to a line to match this; the same number goes into the
// document as hybridsPerBoard and sets where summarize breaks its rows.
const unsigned nHybrid = 6; // hybrids per readout board

// The table pointers refer to locals of runPxCond, so a Layer must not outlive that call. The two
// layers of a station share one pair of tables and differ in name and layer number alone.
struct Layer {
    const char *name;
    std::uint32_t station;
    std::uint32_t layer;
    const Table *regions;
    const Table *hybrids;
};

// One row per board: its number, then "(region,hybrid)" of each of its
// positions.
void summarize(std::ostringstream &out, const Table &regions, const Table &hybrids) {
    // Only a board's first slot is tested against the size, so both tables must be equally long
    // and hold a multiple of nHybrid entries. With 66 entries, boards 0 to 10 are printed, since
    // 11 * 6 < 66 is false.
    for (size_t board = 0; board * nHybrid < regions.size(); ++board) {
        out << board;
        for (size_t p = board * nHybrid; p < (board + 1) * nHybrid; ++p)
            out << " & (" << regions[p] << "," << hybrids[p] << ") ";
        // Once unescaped, this is two backslashes, a space and \hline: the end of a LaTeX row and
        // a rule below it.
        out << "\\\\ \\hline\n";
    }
}

} // namespace

int runPxCond(cxwWriter writer) {
    const std::string hybridsPerBoard = boost::lexical_cast<std::string>(nHybrid);

    // Entry k: region and hybrid number of slot k % 6 of board k / 6; region
    // 0 marks a slot without a hybrid.
    // clang-format off
    Table stationARegions, stationAHybrids, stationBRegions, stationBHybrids;
    // Boards 0 to 3 read region 1, boards 4 to 6 region 2 and boards 7 to 10 region 3.
    stationARegions += 1, 1, 1, 1, 1, 1,
                       1, 1, 1, 1, 1, 1,
                       1, 1, 1, 1, 1, 1,
                       1, 1, 1, 1, 1, 1,
                       2, 2, 2, 2, 2, 2,
                       2, 2, 2, 2, 2, 2,
                       2, 2, 2, 2, 2, 2,
                       3, 3, 3, 3, 3, 3,
                       3, 3, 3, 3, 3, 3,
                       3, 3, 3, 3, 3, 3,
                       3, 3, 3, 3, 3, 3;
    // Runs parallel to stationARegions. Entry 7 is slot 1 of board 1, so it reads hybrid 6 of
    // region 1. In regions 1 and 3 the numbers rise by 4 along a board, in region 2 by 1.
    stationAHybrids += 1, 5, 9, 13, 17, 21,
                       2, 6, 10, 14, 18, 22,
                       3, 7, 11, 15, 19, 23,
                       4, 8, 12, 16, 20, 24,
                       1, 2, 3, 4, 5, 6,
                       7, 8, 9, 10, 11, 12,
                       13, 14, 15, 16, 17, 18,
                       1, 5, 9, 13, 17, 21,
                       2, 6, 10, 14, 18, 22,
                       3, 7, 11, 15, 19, 23,
                       4, 8, 12, 16, 20, 24;
    // Region 2 takes boards 4 to 8. Its 26 hybrids leave four of the 30 slots empty: slots 2 and 5
    // of boards 4 and 8, which are entries 26, 29, 50 and 53.
    stationBRegions += 1, 1, 1, 1, 1, 1,
                       1, 1, 1, 1, 1, 1,
                       1, 1, 1, 1, 1, 1,
                       1, 1, 1, 1, 1, 1,
                       2, 2, 0, 2, 2, 0,
                       2, 2, 2, 2, 2, 2,
                       2, 2, 2, 2, 2, 2,
                       2, 2, 2, 2, 2, 2,
                       2, 2, 0, 2, 2, 0,
                       3, 3, 3, 3, 3, 3,
                       3, 3, 3, 3, 3, 3,
                       3, 3, 3, 3, 3, 3,
                       3, 3, 3, 3, 3, 3;
    // The zeros must stand at the same entries as in stationBRegions, because the map tests the
    // region alone while the summary prints both numbers.
    stationBHybrids += 1, 5, 9, 13, 17, 21,
                       2, 6, 10, 14, 18, 22,
                       3, 7, 11, 15, 19, 23,
                       4, 8, 12, 16, 20, 24,
                       1, 2, 0, 3, 4, 0,
                       5, 6, 7, 8, 9, 10,
                       11, 12, 13, 14, 15, 16,
                       17, 18, 19, 20, 21, 22,
                       23, 24, 0, 25, 26, 0,
                       1, 5, 9, 13, 17, 21,
                       2, 6, 10, 14, 18, 22,
                       3, 7, 11, 15, 19, 23,
                       4, 8, 12, 16, 20, 24;
    // clang-format on

    const Layer layers[] = {
        {"PXaX", 1, 1, &stationARegions, &stationAHybrids},
        {"PXaU", 1, 2, &stationARegions, &stationAHybrids},
        {"PXbV", 2, 1, &stationBRegions, &stationBHybrids},
        {"PXbX", 2, 2, &stationBRegions, &stationBHybrids},
    };
    // Filled in the order of layers, so that mapTexts[i] belongs to layers[i] when the document is
    // written.
    std::vector<std::string> mapTexts;
    for (const Layer &layer : layers) {
        std::vector<KZChannelID> ids;
        // An empty slot still gets an identifier, with every field 0, so that entry k of the map
        // stays slot k % 6 of board k / 6.
        for (size_t k = 0; k < layer.regions->size(); ++k) {
            const std::int32_t region = (*layer.regions)[k];
            if (region == 0)
                ids.push_back(KZChannelID(0, 0, 0, 0, 0, 0));
            else
                ids.push_back(
                    KZChannelID(0, layer.station, layer.layer, region, (*layer.hybrids)[k], 0));
        }
        std::string text;
        Korvo::vectorToString(text, ids);
        mapTexts.push_back(text);
    }
    // Gives " PXaXMap PXaUMap PXbVMap PXbXMap", with a leading space. These names must equal the
    // ones given to the map parameters further down.
    std::string layerList;
    for (const Layer &layer : layers)
        layerList += std::string(" ") + layer.name + "Map";

    // A null writer ends the run here, before anything is written.
    tools::Frame frame(writer);
    cxwElement paramVector = frame.declareElement("paramVector");
    cxwElement param = frame.declareElement("param");
    cxwElement zeda = frame.declareElement("ZEDA");
    cxwElement catalog = frame.declareElement("catalog");
    cxwElement condition = frame.declareElement("condition");
    cxwAttribute name = frame.declareAttribute("name");
    cxwAttribute comment = frame.declareAttribute("comment");
    frame.declareAttribute("classID"); // declared, never given a value
    cxwAttribute type = frame.declareAttribute("type");

    // A parameter element with its attributes; its content follows.
    auto startParam = [&](cxwElement e, const std::string &n, const char *t, const std::string &c) {
        // The attributes have to come right after the start of the element, before any text, as
        // they belong to its start tag.
        frame.startElement(e);
        frame.addAttribute(name, n);
        frame.addAttribute(type, t);
        frame.addAttribute(comment, c);
    };
    auto endParam = [&]() {
        frame.endElement();
        frame.addText("\n");
    };
    auto writeParam = [&](cxwElement e, const std::string &n, const char *t, const std::string &c,
                          const std::string &value) {
        startParam(e, n, t, c);
        frame.addText(value);
        endParam();
    };

    // This also opens the ZEDA root, so three elements are open once catalog and condition have
    // started, and three endElement calls close them at the end.
    frame.startDocument(tools::standardOutput(), zeda);
    frame.startElement(catalog);
    frame.addAttribute(name, "PX");
    frame.addText("\n");
    frame.startElement(condition);
    frame.addAttribute(name, "ReadoutMap");
    frame.addText("\n");
    writeParam(paramVector, "layers", "string", "List of layers", layerList);
    writeParam(param, "hybridsPerBoard", "int", "# hybrids per Brenn board", hybridsPerBoard);
    writeParam(param, "nRegionsInPXa", "int", "# of regions A", "2");
    // Fixed text in the order of layers, to be kept in step with the tables: 66 / 6 = 11 boards
    // for each layer of station 1 and 78 / 6 = 13 for each of station 2.
    writeParam(paramVector, "nBoardsPerLayer", "int", "# Brenn boards per layer", "11 11 13 13");
    for (size_t i = 0; i < mapTexts.size(); ++i) {
        const std::string layer = layers[i].name;
        startParam(paramVector, layer + "Map", "int", "Readout Mapping for " + layer);
        frame.addText("\n");
        frame.addText(mapTexts[i]);
        frame.addText("\n");
        endParam();
    }
    // The last parameter has already ended its line, so this leaves an empty line before the
    // condition's end tag.
    frame.addText("\n");
    frame.endElement();
    frame.addText("\n");
    frame.endElement();
    frame.addText("\n");
    frame.endElement();
    frame.endDocument();

    // The trailer and the summary go straight to standard output, not through the writer, so they
    // must wait until endDocument has finished the document.
    frame.trailer();
    // The summary goes by station, as both layers of a station share a mapping: 11 rows, an empty
    // line, then 13 rows. Printing it through the frame gives it the same failure check as the
    // document.
    std::ostringstream summary;
    summarize(summary, stationARegions, stationAHybrids);
    summary << "\n";
    summarize(summary, stationBRegions, stationBHybrids);
    frame.print(summary.str());
    return 0;
}
