#include "toolFrame.h"
#include "tools.h"

// The writer is never disposed: the process end releases it.  It is kept in
// a global so that it stays reachable to the end of the process.
cxwWriter pxCondWriter = nullptr;

namespace {

const tools::Program kProgram = {
    "pxCond", "Writes the readout map of detector PX on standard output: one XML condition\n"
              "document (the channel identifiers of the hybrids that each readout board\n"
              "reads, layer by layer), followed by a line holding one space and an empty\n"
              "line, then a summary of the same mapping for each station: one row per\n"
              "readout board, the (region,hybrid) of each of its six slots, as LaTeX table\n"
              "rows. It writes no file. Every run writes the same bytes.\n"
              "\n"
              "Exit status 0 when everything was written. A run that cannot write or runs\n"
              "out of memory stops there with status 1 and one line on standard error,\n"
              "\"pxCond: oops ERROR <reason>\".\n"};

int body() {
    pxCondWriter = cxwNew(nullptr, nullptr, nullptr);
    return runPxCond(pxCondWriter);
}

} // namespace

int main(int argc, char **argv) {
    return tools::runMain(argc, argv, kProgram, body);
}
