// The writers under comparison.  Each writes one complete document of a
// workload into a sink and flushes it; they all write the same bytes (the
// byte check tells where a peer cannot).
#ifndef CXW_BENCH_WRITERS_H
#define CXW_BENCH_WRITERS_H

#include <memory>
#include <string>
#include <vector>

#include "workloads.h"

namespace bench {

class Writer {
  public:
    virtual ~Writer() = default;
    virtual const char *name() const = 0;
    // Writes one document of `wl` into `sink`, rewinding a file sink first.
    virtual void write(Workload wl, Sink &sink) = 0;
    virtual bool hasCountSink() const { return true; }
    // The workloads it writes (checked and measured on those only).
    virtual bool writes(Workload) const { return true; }
};

// cxw with handles declared once; cxw declaring the names of each condition
// again on every condition, as the tools' condition function does.
std::unique_ptr<Writer> makeCxw(bool redeclare);
// cxw with each paramVector of a condition written by cxwWriteElement
// (conditions only).
std::unique_ptr<Writer> makeCxwElement();
// The C++ interface on the conditions: element guards and the same strings
// as cxw; guards and typed values (classID and the zero offsets as numbers);
// the body form of element() and the same strings.
enum class CxxForm { Guards, Typed, Body };
std::unique_ptr<Writer> makeCxx(CxxForm form);
std::unique_ptr<Writer> makeLibxml2();
std::unique_ptr<Writer> makeTinyxml2();
std::unique_ptr<Writer> makeFprintf();
// The limit: the expected bytes rendered beforehand, one fwrite each (piece
// 0), or in fwrite calls of `piece` bytes.
std::unique_ptr<Writer> makeLimit(const std::vector<std::string> *expected, size_t piece = 0);

// Creating and disposing one writer (of the kind named), for the
// create/dispose benchmark.
void createDispose(const std::string &writer);

// doubles/cxx, doubles/to_chars, doubles/snprintf_17g: one iteration formats
// numberBenchmarkValues() doubles.
void registerNumberBenchmarks();
size_t numberBenchmarkValues();

} // namespace bench

#endif
