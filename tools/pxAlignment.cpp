// pxAlignment: the alignment conditions of detector PX, from the system down
// to the sensors, in three files, and a catalog of them in a fourth.
#include <string>
#include <vector>

#include <boost/assign/std/vector.hpp>

#include "alignment.h"
#include "toolFrame.h"
#include "tools.h"

using namespace boost::assign;

namespace {

typedef std::vector<std::string> Names;

// Ends the document on the current file (which is then closed) and starts
// the next one.
void switchFile(tools::Frame &frame, const char *name, cxwElement zeda) {
    // This single call closes the root element, so the caller must have closed everything inside
    // it first.
    frame.endElement();
    frame.endDocument();
    frame.startDocument(tools::openFile(name), zeda);
}

} // namespace

// Builds all names first, then writes each file from those same lists, which keeps the catalog's
// references equal to the condition names written before it.
int runPxAlignment() {
    tools::Frame frame(w);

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
    Names moduleNames; // in walk order: station, layer, region, position, half
    for (size_t s = 0; s < stations.size(); ++s) {
        for (size_t l = 0; l < 2; ++l) {
            // Each station takes two consecutive letters: station 0 gives PXaXLayer and PXaULayer,
            // station 1 gives PXbVLayer and PXbXLayer.
            const std::string layer = stations[s] + layerLetters[2 * s + l] + "Layer";
            layerNames.push_back(layer);
            for (const std::string &region : regions) {
                // R2 has 3 positions in the first station and 5 in the second, the other regions
                // 6. The count must not exceed the seven entries of modules, which is indexed
                // unchecked. With two halves this makes 60 names for PXa and 68 for PXb, 128 in
                // all.
                const size_t count = region == "R2" ? 2 * s + 3 : 6;
                for (size_t m = 0; m < count; ++m)
                    for (const std::string &half : halves)
                        moduleNames.push_back(layer + region + modules[m] + half);
            }
        }
    }

    // These handles are declared once and serve all four documents.
    cxwElement zeda = frame.declareElement("ZEDA");
    cxwElement catalog = frame.declareElement("catalog");
    cxwElement conditionref = frame.declareElement("conditionref");
    cxwAttribute nameAttr = frame.declareAttribute("name");
    cxwAttribute href = frame.declareAttribute("href");

    frame.startDocument(tools::openFile("Detectors.xml"), zeda);
    makeAlignmentCondition(frame, systemName);
    for (const std::string &station : stations)
        makeAlignmentCondition(frame, station);
    for (const std::string &layer : layerNames)
        makeAlignmentCondition(frame, layer);

    switchFile(frame, "Modules.xml", zeda);
    for (const std::string &module : moduleNames)
        makeAlignmentCondition(frame, module);

    // Seven sensors for each of the 128 modules give 896 conditions, the first named
    // PXaXLayerR1Module1TSensor1.
    switchFile(frame, "Sensors.xml", zeda);
    for (const std::string &module : moduleNames)
        for (const std::string &sensor : sensors)
            makeAlignmentCondition(frame, module + sensor);

    switchFile(frame, "AlignmentCatalog.xml", zeda);
    frame.startElement(catalog);
    frame.addAttribute(nameAttr, detector[0]);
    frame.addText("\n  ");
    // The part after "#" has to equal the name attribute of a condition in that file, so renaming
    // a file or condition means changing both places.
    const std::string detectors = "Alignment/Detectors.xml#";
    writeCatalogEntry(frame, conditionref, href, detectors + systemName);
    for (const std::string &station : stations)
        writeCatalogEntry(frame, conditionref, href, detectors + station);
    for (const std::string &layer : layerNames)
        writeCatalogEntry(frame, conditionref, href, detectors + layer);
    // Each module is followed directly by its own sensors, eight entries per module.
    for (const std::string &module : moduleNames) {
        writeCatalogEntry(frame, conditionref, href, "Alignment/Modules.xml#" + module);
        for (const std::string &sensor : sensors)
            writeCatalogEntry(frame, conditionref, href,
                              "Alignment/Sensors.xml#" + module + sensor);
    }
    // Closes the catalog; the next endElement closes the root. The last file is ended here because
    // switchFile would also start another one.
    frame.endElement();
    frame.addText("\n");
    frame.endElement();
    frame.endDocument();

    frame.print("Written: AlignmentCatalog.xml, Detectors.xml, Modules.xml and Sensors.xml\n");
    frame.print("\n");
    return 0;
}
