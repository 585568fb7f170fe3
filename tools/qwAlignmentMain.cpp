#include "toolFrame.h"
#include "tools.h"

int main() {
    return tools::runMain(runQwAlignment);
}
