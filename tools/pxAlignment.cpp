// pxAlignment: the alignment conditions of detector PX, from the system down
// to the sensors, in three files, and a catalog of them in a fourth.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <boost/assign/std/vector.hpp>

#include "alignment.h"
#include "toolFrame.h"
#include "tools.h"

using namespace boost::assign;
using tools::note;

namespace {

typedef std::vector<std::string> Names;

// Truncates an existing file of that name. On failure oops exits the process, so callers need not
// test for null.
FILE *openOutput(const char *name) {
    FILE *f = std::fopen(name, "w");
    if (!f) oops(std::string("cannot open ") + name + ": " + std::strerror(errno));
    return f;
}

// Ends the document on the current file and starts the next one; the
// finished file stays open until the end of the run.
FILE *switchFile(const char *name, cxwElement zeda) {
    // Ends the ZEDA root that startDocument opened, so every element inside it must already be
    // closed.
    note(cxwEndElement(w));
    note(cxwEndDocument(w));
    FILE *f = openOutput(name);
    tools::startDocument(w, f, zeda);
    return f;
}

void writeRef(cxwElement conditionref, cxwAttribute href, const std::string &target) {
    note(cxwStartElement(conditionref));
    note(cxwAddAttribute(href, utf(target)));
    note(cxwEndElement(w));
    note(cxwAddText(w, utf("\n  ")));
}

}  // namespace

int runPxAlignment() {
    // w is created before main, so a failure to create it is reported here, ahead of its first
    // use.
    if (!w) oops(w);

    Names detector, stations, layerLetters, regions, modules, sensors, halves;
    detector += "PX";
    stations += "PXa", "PXb";
    layerLetters += "X", "U", "V", "X";
    regions += "R1", "R2", "R3";
    modules += "Module1", "Module2", "Module3", "Module4", "Module5", "Module6", "Module7";
    sensors += "Sensor1", "Sensor2", "Sensor3", "Sensor4", "Sensor5", "Sensor6", "Sensor7";
    halves += "T", "B";

    const std::string systemName = detector[0] + "System";
    Names layerNames;
    Names moduleNames;  // in walk order: station, layer, region, position, half
    for (size_t s = 0; s < stations.size(); ++s) {
        for (size_t l = 0; l < 2; ++l) {
            // Each station takes two letters: index 2 * s + l picks X and U for PXa, V and X for
            // PXb, which gives PXaXLayer, PXaULayer, PXbVLayer and PXbXLayer.
            const std::string layer = stations[s] + layerLetters[2 * s + l] + "Layer";
            layerNames.push_back(layer);
            for (const std::string &region : regions) {
                // Region R2 has 3 positions in PXa and 5 in PXb; the other regions have 6. With
                // two halves each, a layer gives 30 names in PXa and 34 in PXb, 128 in all,
                // starting with PXaXLayerR1Module1T.
                const size_t count = region == "R2" ? 2 * s + 3 : 6;
                for (size_t m = 0; m < count; ++m)
                    for (const std::string &half : halves)
                        moduleNames.push_back(layer + region + modules[m] + half);
            }
        }
    }

    cxwElement zeda = tools::declareElement(w, "ZEDA", &status);
    cxwElement catalog = tools::declareElement(w, "catalog", &status);
    cxwElement conditionref = tools::declareElement(w, "conditionref", &status);
    cxwAttribute nameAttr = tools::declareAttribute(w, "name", &status);
    cxwAttribute href = tools::declareAttribute(w, "href", &status);

    std::vector<FILE *> files;
    files.push_back(openOutput("Detectors.xml"));
    tools::startDocument(w, files.back(), zeda);
    makeAlignmentCondition(systemName);
    for (const std::string &station : stations) makeAlignmentCondition(station);
    for (const std::string &layer : layerNames) makeAlignmentCondition(layer);

    files.push_back(switchFile("Modules.xml", zeda));
    for (const std::string &module : moduleNames) makeAlignmentCondition(module);

    // Seven sensors for each of the 128 modules make 896 conditions.
    files.push_back(switchFile("Sensors.xml", zeda));
    for (const std::string &module : moduleNames)
        for (const std::string &sensor : sensors) makeAlignmentCondition(module + sensor);

    files.push_back(switchFile("AlignmentCatalog.xml", zeda));
    note(cxwStartElement(catalog));
    note(cxwAddAttribute(nameAttr, utf(detector[0])));
    note(cxwAddText(w, utf("\n  ")));
    // The part after # must equal a condition name in that file; building both from the same name
    // lists keeps them in step.
    const std::string detectors = "Alignment/Detectors.xml#";
    writeRef(conditionref, href, detectors + systemName);
    for (const std::string &station : stations) writeRef(conditionref, href, detectors + station);
    for (const std::string &layer : layerNames) writeRef(conditionref, href, detectors + layer);
    // Each module reference is followed directly by those of its seven sensors, although the
    // conditions are in separate files.
    for (const std::string &module : moduleNames) {
        writeRef(conditionref, href, "Alignment/Modules.xml#" + module);
        for (const std::string &sensor : sensors)
            writeRef(conditionref, href, "Alignment/Sensors.xml#" + module + sensor);
    }
    // Ends catalog; the next end call closes the ZEDA root.
    note(cxwEndElement(w));
    note(cxwAddText(w, utf("\n")));
    note(cxwEndElement(w));
    note(cxwEndDocument(w));

    // The files are complete only once closed without error.
    for (FILE *f : files) {
        // The error flag has to be read before fclose, after which the stream may not be used.
        // fclose stands on the left of && so that it runs even for a stream already in error.
        const bool clean = !std::ferror(f);
        tools::noteStream(std::fclose(f) == 0 && clean);
    }
    // Leaves before the success line below, so that line appears only if no failure was noted up
    // to here.
    if (tools::failed()) return tools::finish(w);

    tools::print("Written: AlignmentCatalog.xml, Detectors.xml, Modules.xml and Sensors.xml\n");
    tools::flushOutput();
    tools::print("\n");
    return tools::finish(w);
}
