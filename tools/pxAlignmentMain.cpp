#include <fcntl.h>
#include <unistd.h>

#include "toolFrame.h"
#include "tools.h"

int main() {
    // A closed standard stream must not have its descriptor taken by an
    // output file.  Reserve it with a descriptor open for reading only: it
    // fails every write, as the closed one did.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDONLY) != fd) return 1;
    return tools::runMain(runPxAlignment);
}
