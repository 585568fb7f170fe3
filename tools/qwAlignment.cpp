// qwAlignment: the alignment conditions of detector QW and their catalog, as
// two documents on standard output.
#include <string>
#include <vector>

#include <boost/assign/std/vector.hpp>

#include "alignment.h"
#include "toolFrame.h"
#include "tools.h"

using namespace boost::assign;

int runQwAlignment() {
    tools::Frame frame(w);

    std::vector<std::string> detector, stations, boxes, layers, ladders;
    detector += "QW";
    stations += "T1", "T2", "T3";
    boxes += "Top", "Bottom", "Left", "Right";
    layers += "X1", "U", "V", "X2";
    ladders += "Ladder1", "Ladder2", "Ladder3", "Ladder4", "Ladder5", "Ladder6", "Ladder7";

    // Every condition name, level by level: system, stations, boxes, layers,
    // ladders.
    const std::string &qw = detector[0];
    // Holds 1 + 3 + 12 + 48 + 336 = 400 names. Both documents are written from this one list, so
    // the catalog refers to exactly the conditions of the first document, in the same order.
    std::vector<std::string> names;
    names.push_back(qw + "System");
    for (const std::string &station : stations)
        names.push_back(qw + station);
    // Only the names of the boxes themselves end in "Box", as in QWT1TopBox; the levels below
    // leave it out, as in QWT1TopLayerX1 and QWT1TopLayerX1Ladder1.
    for (const std::string &station : stations)
        for (const std::string &box : boxes)
            names.push_back(qw + station + box + "Box");
    for (const std::string &station : stations)
        for (const std::string &box : boxes)
            for (const std::string &layer : layers)
                names.push_back(qw + station + box + "Layer" + layer);
    for (const std::string &station : stations)
        for (const std::string &box : boxes)
            for (const std::string &layer : layers)
                for (const std::string &ladder : ladders)
                    names.push_back(qw + station + box + "Layer" + layer + ladder);

    // Declared once on the writer and used across both documents.
    cxwElement zeda = frame.declareElement("ZEDA");
    cxwElement conditionref = frame.declareElement("conditionref");
    cxwElement catalog = frame.declareElement("catalog");
    cxwAttribute nameAttr = frame.declareAttribute("name");
    cxwAttribute href = frame.declareAttribute("href");

    // The conditions stand directly under the root, so a single endElement closes this document.
    frame.startDocument(tools::standardOutput(), zeda);
    for (const std::string &name : names)
        makeAlignmentCondition(frame, name);
    frame.endElement();
    frame.endDocument();
    frame.trailer();

    // The first document must have ended before this one starts, since both go through the same
    // writer to the same stream.
    frame.startDocument(tools::standardOutput(), zeda);
    frame.startElement(catalog);
    frame.addAttribute(nameAttr, qw);
    frame.addText("\n  ");
    for (const std::string &name : names) {
        // The part after # is the condition's name, for example Alignment/Detectors.xml#QWSystem.
        writeCatalogEntry(frame, conditionref, href, "Alignment/Detectors.xml#" + name);
    }
    // Closes catalog; the next endElement closes the root.
    frame.endElement();
    frame.addText("\n");
    frame.endElement();
    frame.endDocument();
    frame.trailer();
    return 0;
}
