// How far a run of the benchmark program is, on standard error.  Google
// Benchmark reports a benchmark once all its repetitions have run, and with
// the repetitions interleaved across benchmarks that is near the end of the
// run: without this the run is silent for most of its length.  Each
// benchmark registered through registerTracked reports its runs here.
#ifndef CXW_BENCH_PROGRESS_H
#define CXW_BENCH_PROGRESS_H

#include <cstdint>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

namespace bench {

namespace progress {

// A benchmark by the name the filter is matched against; the id its runs
// report under.
int add(const std::string &name);
// A run of benchmark `id` of `iterations` ended.  The runs that estimate
// the iteration count come first, with fewer iterations than the measured
// ones, so a repetition counts once the count stops growing.
void ran(int id, std::int64_t iterations);
// The run begins: `repetitions` of each benchmark the filter matches.
void start(int repetitions, const std::string &filter);
// Before other output on the terminal: takes the progress line away (the
// next run puts it back).
void pause();
// The run ended: the last figure stands.
void finish();

} // namespace progress

// Registers a benchmark whose runs report to the progress line.  `realTime`
// as the benchmark's UseRealTime() (which its name then carries).
template <class F>
benchmark::internal::Benchmark *registerTracked(const std::string &name, bool realTime, F fn) {
    const int id = progress::add(realTime ? name + "/real_time" : name);
    benchmark::internal::Benchmark *b =
        benchmark::RegisterBenchmark(name.c_str(), [id, fn](benchmark::State &state) {
            fn(state);
            progress::ran(id, state.max_iterations);
        });
    return realTime ? b->UseRealTime() : b;
}

} // namespace bench

#endif
