/*
 * Starts the QW alignment tool and returns its exit status.
 */
#include "tools.h"
#include "toolFrame.h"

int main() { return tools::runMain(runQwAlignment); }
