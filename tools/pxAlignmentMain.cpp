#include <fcntl.h>
#include <unistd.h>

#include "toolFrame.h"
#include "tools.h"

namespace {

const tools::Program kProgram = {
    "pxAlignment", "Writes the alignment conditions of detector PX as four XML documents in\n"
                   "the current directory, replacing files of the same names:\n"
                   "  Detectors.xml         the conditions of the system, its stations and layers\n"
                   "  Modules.xml           those of the modules\n"
                   "  Sensors.xml           those of the sensors\n"
                   "  AlignmentCatalog.xml  the catalog: a reference to every condition above\n"
                   "then, on standard output, a line that names the four files and an empty\n"
                   "line. Every run writes the same bytes.\n"
                   "\n"
                   "Exit status 0 when everything was written. A run that cannot write a file\n"
                   "or runs out of memory stops there with status 1 and one line on standard\n"
                   "error, \"pxAlignment: oops ERROR <reason>\"; it opens no later file.\n"};

} // namespace

int main(int argc, char **argv) {
    // A closed standard stream must not have its descriptor taken by an
    // output file.  Reserve it with a descriptor open for reading only: it
    // fails every write, as the closed one did.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDONLY) != fd) return 1;
    return tools::runMain(argc, argv, kProgram, runPxAlignment);
}
