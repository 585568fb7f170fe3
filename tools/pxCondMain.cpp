#include "toolFrame.h"
#include "tools.h"

// The writer is never disposed: the process end releases it.  It is kept in
// a global so that it stays reachable to the end of the process.
cxwWriter pxCondWriter = nullptr;

namespace {

int body() {
    pxCondWriter = cxwNew(nullptr, nullptr, nullptr);
    return runPxCond(pxCondWriter);
}

} // namespace

int main() {
    return tools::runMain(body);
}
