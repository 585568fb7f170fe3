/*
 * Builds the XML pieces the alignment tools share, on a frame passed in by the caller. A document
 * and an enclosing element must already be open; each helper then opens, fills and closes its own
 * element, so the caller's element is still the open one on return.
 */
#include "alignment.h"

cxwWriter w = cxwNew(nullptr, nullptr, nullptr);

namespace {

void writeParamVector(tools::Frame &frame, cxwElement paramVector, cxwAttribute nameAttr,
                      cxwAttribute type, const char *name) {
    frame.startElement(paramVector);
    // Attributes belong to the start tag, so both must precede the text.
    frame.addAttribute(nameAttr, name);
    frame.addAttribute(type, "double");
    frame.addText("0 0 0");
    frame.endElement();
}

} // namespace

void makeAlignmentCondition(tools::Frame &frame, const std::string &name) {
    // Declaring again returns the handles of the first call without
    // allocating, so only the first call of a process can fail here.
    cxwElement paramVector = frame.declareElement("paramVector");
    cxwElement condition = frame.declareElement("condition");
    cxwAttribute nameAttr = frame.declareAttribute("name");
    cxwAttribute classID = frame.declareAttribute("classID");
    cxwAttribute type = frame.declareAttribute("type");

    frame.startElement(condition);
    frame.addAttribute(classID, "6");
    frame.addAttribute(nameAttr, name);
    frame.addText("\n    ");
    writeParamVector(frame, paramVector, nameAttr, type, "dPosXYZ");
    frame.addText("\n    ");
    writeParamVector(frame, paramVector, nameAttr, type, "dRotXYZ");
    // Two spaces instead of four put the end tag level with its start tag.
    frame.addText("\n  ");
    frame.endElement();
    frame.addText("\n  ");
}

void writeCatalogEntry(tools::Frame &frame, cxwElement conditionref, cxwAttribute href,
                       const std::string &target) {
    frame.startElement(conditionref);
    frame.addAttribute(href, target);
    frame.endElement();
    frame.addText("\n  ");
}
