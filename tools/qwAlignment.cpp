// qwAlignment: the alignment conditions of detector QW and their catalog, as
// two documents on standard output.
#include <string>
#include <vector>

#include <boost/assign/std/vector.hpp>

#include "alignment.h"
#include "toolFrame.h"
#include "tools.h"

using namespace boost::assign;
using tools::note;

int runQwAlignment() {
    // A null w means the writer could not be created; this must be caught before the first
    // declaration.
    if (!w) oops(w);

    std::vector<std::string> detector, stations, boxes, layers, ladders;
    detector += "QW";
    stations += "T1", "T2", "T3";
    boxes += "Top", "Bottom", "Left", "Right";
    layers += "X1", "U", "V", "X2";
    ladders += "Ladder1", "Ladder2", "Ladder3", "Ladder4", "Ladder5", "Ladder6", "Ladder7";

    // Every condition name, level by level: system, stations, boxes, layers,
    // ladders.
    const std::string &qw = detector[0];
    // One list feeds both documents, so each catalog reference names a condition written in the
    // first one. It grows to 1 + 3 + 12 + 48 + 336 = 400 names.
    std::vector<std::string> names;
    names.push_back(qw + "System");
    for (const std::string &station : stations) names.push_back(qw + station);
    for (const std::string &station : stations)
        for (const std::string &box : boxes) names.push_back(qw + station + box + "Box");
    // Layer names use the box name without its "Box" suffix: the layers of QWT1TopBox start with
    // QWT1TopLayerX1, and a ladder name extends that to QWT1TopLayerX1Ladder1.
    for (const std::string &station : stations)
        for (const std::string &box : boxes)
            for (const std::string &layer : layers)
                names.push_back(qw + station + box + "Layer" + layer);
    for (const std::string &station : stations)
        for (const std::string &box : boxes)
            for (const std::string &layer : layers)
                for (const std::string &ladder : ladders)
                    names.push_back(qw + station + box + "Layer" + layer + ladder);

    cxwElement zeda = tools::declareElement(w, "ZEDA", &status);
    cxwElement conditionref = tools::declareElement(w, "conditionref", &status);
    cxwElement catalog = tools::declareElement(w, "catalog", &status);
    cxwAttribute nameAttr = tools::declareAttribute(w, "name", &status);
    cxwAttribute href = tools::declareAttribute(w, "href", &status);

    tools::startDocument(w, stdout, zeda);
    for (const std::string &name : names) makeAlignmentCondition(name);
    // Closes the ZEDA root; makeAlignmentCondition has already closed its own elements.
    note(cxwEndElement(w));
    note(cxwEndDocument(w));
    tools::trailer();

    // The first document had to be ended before the same writer could start this one. The handles
    // declared above serve both.
    tools::startDocument(w, stdout, zeda);
    note(cxwStartElement(catalog));
    note(cxwAddAttribute(nameAttr, utf(qw)));
    note(cxwAddText(w, utf("\n  ")));
    for (const std::string &name : names) {
        note(cxwStartElement(conditionref));
        note(cxwAddAttribute(href, utf("Alignment/Detectors.xml#" + name)));
        note(cxwEndElement(w));
        note(cxwAddText(w, utf("\n  ")));
    }
    // Ends catalog; the end call after the line break closes the root.
    note(cxwEndElement(w));
    note(cxwAddText(w, utf("\n")));
    note(cxwEndElement(w));
    note(cxwEndDocument(w));
    tools::trailer();

    // A failure noted in either document or trailer makes the result 1.
    return tools::finish(w);
}
