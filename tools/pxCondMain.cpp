#include "tools.h"
#include "toolFrame.h"

namespace {

int body() {
    // Held in a static so that the never-disposed writer stays reachable to
    // the end of the process.
    static cxwWriter writer = nullptr;
    writer = cxwNew(nullptr, nullptr, nullptr);
    return runPxCond(writer);
}

}  // namespace

int main() { return tools::runMain(body); }
