/*
 * Writes the alignment condition element that both alignment tools repeat for each detector part,
 * and defines the writer and status they share. A condition holds two parameter vectors, each with
 * the text "0 0 0". The caller must have a document and its root element open on w.
 */
#include "alignment.h"

#include "toolFrame.h"

using tools::note;

cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
cxwStatus status = CXW_SUCCESS;

namespace {

void writeParamVector(cxwElement paramVector, cxwAttribute nameAttr, cxwAttribute type,
                      const char *name) {
    // Attributes have to follow the start of their element and come before its text.
    note(cxwStartElement(paramVector));
    note(cxwAddAttribute(nameAttr, utf(name)));
    note(cxwAddAttribute(type, utf("double")));
    note(cxwAddText(w, utf("0 0 0")));
    note(cxwEndElement(w));
}

}  // namespace

void makeAlignmentCondition(const std::string &name) {
    // Declaring again returns the handles of the first call without
    // allocating, so only the first call of a process can fail here.
    cxwElement paramVector = tools::declareElement(w, "paramVector", &status);
    cxwElement condition = tools::declareElement(w, "condition", &status);
    cxwAttribute nameAttr = tools::declareAttribute(w, "name", &status);
    cxwAttribute classID = tools::declareAttribute(w, "classID", &status);
    cxwAttribute type = tools::declareAttribute(w, "type", &status);

    // Every element started here is also ended here, so the caller's element is the open one again
    // on return.
    note(cxwStartElement(condition));
    note(cxwAddAttribute(classID, utf("6")));
    note(cxwAddAttribute(nameAttr, utf(name)));
    note(cxwAddText(w, utf("\n    ")));
    writeParamVector(paramVector, nameAttr, type, "dPosXYZ");
    note(cxwAddText(w, utf("\n    ")));
    writeParamVector(paramVector, nameAttr, type, "dRotXYZ");
    note(cxwAddText(w, utf("\n  ")));
    note(cxwEndElement(w));
    note(cxwAddText(w, utf("\n  ")));
}
