/*
 * Makes a command-line program of the QW alignment body: main hands the help text and
 * runQwAlignment to tools::runMain, which calls the body only when there are no arguments.
 */
#include "toolFrame.h"
#include "tools.h"

namespace {

// The name also starts each failure line; the text has to follow what runQwAlignment writes.
const tools::Program kProgram = {
    "qwAlignment", "Writes the alignment conditions of detector QW on standard output as two\n"
                   "XML documents, each followed by a line holding one space and an empty line:\n"
                   "the conditions of the system, its stations, boxes, layers and ladders, then\n"
                   "their catalog, a reference to every condition. It writes no file. Every run\n"
                   "writes the same bytes.\n"
                   "\n"
                   "Exit status 0 when everything was written. A run that cannot write or runs\n"
                   "out of memory stops there with status 1 and one line on standard error,\n"
                   "\"qwAlignment: oops ERROR <reason>\".\n"};

} // namespace

int main(int argc, char **argv) {
    return tools::runMain(argc, argv, kProgram, runQwAlignment);
}
