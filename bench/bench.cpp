// cxw and its peers side by side: the same workloads, the same sinks, and a
// byte check first that every writer produces what cxw produces.  Prints
// Google Benchmark's table, then a summary of MB/s and ratios per workload,
// and the goals met or missed.
//
// Flags of its own: --no-check skips the byte check; --check-only runs the
// byte check alone (exit status 1 when a writer differs); --dump=DIR writes
// cxw's document of each workload to DIR/<workload>.xml; every other flag
// goes to Google Benchmark (e.g. --benchmark_filter=conditions,
// --benchmark_out=run.json --benchmark_out_format=json).  How far the run is
// goes to standard error as it runs.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "progress.h"
#include "workloads.h"
#include "writers.h"

using namespace bench;

namespace {

// The enumerators double as indexes into gExpected through size_t(wl), so their values must stay
// below the number of entries here. The list also sets the order in which workloads are checked,
// registered and printed in the summary.
const Workload kWorkloads[] = {
    Workload::Conditions, Workload::TextAscii, Workload::TextUtf8,          Workload::Attributes,
    Workload::Namespaces, Workload::SmallDocs, Workload::SmallDocsNewWriter};

// The reference document of each workload. main fills it from the first cxw writer before anything
// reads it; later it serves as the bytes to compare with, as the size behind the MB/s figures, and
// as the data handed to makeLimit.
std::vector<std::string> gExpected(std::size(kWorkloads));
// Element 0 must be the makeCxw(false) writer, since main takes the reference documents from it.
// The registered benchmarks hold raw pointers to these writers, so the list has to stay intact
// until the benchmarks have run.
std::vector<std::unique_ptr<Writer>> gWriters;

// Gives an excerpt of s around position at: up to 20 bytes before it and 40 from it on, cut at the
// ends of s. For at = 50 in a long string that is bytes 30 to 89; for at = 5 it is bytes 0 to 44.
// Line feeds are escaped so that the excerpt stays on one line of the report.
std::string show(const std::string &s, size_t at) {
    std::string out;
    size_t from = at > 20 ? at - 20 : 0;
    for (size_t i = from; i < s.size() && i < at + 40; ++i) {
        // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and would
        // pass the c < 0x20 test below. As unsigned values they are 0x80 or more and are copied
        // unchanged.
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '\n')
            out += "\\n";
        else if (c < 0x20)
            out += "\\x" + std::to_string(c);
        else
            out += char(c);
    }
    return out;
}

// Compares every writer's bytes with cxw's, on both sinks; returns the number
// of differences.
int checkBytes() {
    std::printf("Byte check (each writer against cxw, file and counting sink):\n");
    int differences = 0;
    for (Workload wl : kWorkloads) {
        const std::string &ref = gExpected[size_t(wl)];
        std::printf("  %-14s %9zu bytes:", workloadName(wl), ref.size());
        for (auto &w : gWriters) {
            if (!w->writes(wl)) continue;
            Sink f = Sink::openFile(w->name());
            w->write(wl, f);
            // The file is read back through its path while the sink is still open, so the check
            // counts on write() having left no bytes in a buffer.
            std::string got = readFile(f.path);
            f.close();
            // Starting from the expected size lets a writer without a counting sink pass the count
            // half of the test below on its file alone.
            size_t count = ref.size();
            if (w->hasCountSink()) {
                Sink c = Sink::counter();
                w->write(wl, c);
                count = c.count;
                c.close();
            }
            if (got == ref && count == ref.size()) {
                std::printf(" %s=same", w->name());
                continue;
            }
            ++differences;
            // Finds the first differing byte. "<a/>" and "<a b/>" agree on two bytes, so at ends
            // at 2. When one document is a prefix of the other, at ends at the shorter length;
            // when just the count is wrong, it ends at ref.size() and both excerpts show the tail.
            size_t at = 0;
            while (at < got.size() && at < ref.size() && got[at] == ref[at])
                ++at;
            std::printf("\n    %s DIFFERS (file %zu bytes, counted %zu) at byte %zu:\n"
                        "      cxw: %s\n      %s: %s\n",
                        w->name(), got.size(), count, at, show(ref, at).c_str(), w->name(),
                        show(got, at).c_str());
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    return differences;
}

enum class SinkKind { File, File64k, Count };
// These strings form the last part of the benchmark names, and the summary looks results up by the
// same literals. A name changed here alone would make its rows and goals vanish without an error.
const char *sinkName(SinkKind k) {
    return k == SinkKind::File ? "file" : k == SinkKind::File64k ? "file64k" : "count";
}

// Times the write calls alone: the sink is opened before the loop and closed after it, and all
// iterations write to that one open sink.
void runWrite(benchmark::State &state, Writer *w, Workload wl, SinkKind kind) {
    // The sink lives on the heap: a counting stream refers to it by address.
    size_t buffer = kind == SinkKind::File64k ? 65536 : 0;
    std::unique_ptr<Sink> s(
        new Sink(kind == SinkKind::Count ? Sink::counter() : Sink::openFile(w->name(), buffer)));
    for (auto _ : state)
        w->write(wl, *s);
    // The byte count comes from the reference document, not from the sink, so the rate is right
    // for a writer whose output has the reference's size. Ten iterations of a 2,000,000-byte
    // document count as 20,000,000 bytes. Google Benchmark turns this into the bytes_per_second
    // counter that ReportRuns reads.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(gExpected[size_t(wl)].size()));
    s->close();
}

void runCreate(benchmark::State &state, std::string writer) {
    for (auto _ : state)
        createDispose(writer);
}

// ---- Summary ----------------------------------------------------------------

struct Result {
    std::vector<double> mbps;  // one per repetition
    std::vector<double> nanos; // per iteration
    bool final = false;        // holds the median aggregate
};

// Takes its argument by value because it sorts it. {1, 3, 4, 10} gives (3 + 4) / 2 = 3.5. An empty
// list gives 0, which the summary code reads as "no result".
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Prints the usual console table and keeps the figures for the summary. ReportRuns gathers them in
// results_ as benchmarks complete, and Finalize works out the ratios and goals from there, so both
// must go on calling the base class for the table itself.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    using ConsoleReporter::ConsoleReporter;
    void ReportRuns(const std::vector<Run> &runs) override {
        progress::pause();
        for (const Run &r : runs) {
            // A failed run has no timing worth keeping. It still reaches the base class below, so
            // the table shows it.
            if (r.error_occurred) continue;
            // With repetitions, the median aggregate stands for the run;
            // without, the single iteration run does.
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            // Drops the other aggregates, such as mean and stddev, which would otherwise be stored
            // as if they were measured speeds.
            if (r.run_type != Run::RT_Iteration && !median) continue;
            // function_name is the registered name without the suffixes Google Benchmark adds for
            // settings or aggregates, so repetitions and their median meet under one key, such as
            // "conditions/cxw/file".
            Result &res = results_[r.run_name.function_name];
            if (median) {
                // The median replaces whatever single repetitions were gathered before it, and
                // final keeps later ones out. Mixing them would take a median of the median and
                // its own inputs.
                res.mbps.clear();
                res.nanos.clear();
                res.final = true;
            } else if (res.final) {
                continue;
            }
            // Benchmarks that set no byte count, such as create_dispose, lack this counter. Their
            // mbps list stays empty and only their times are used.
            auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end()) res.mbps.push_back(it->second.value / 1e6);
            // The time per iteration comes in the unit the benchmark was registered with, so it is
            // brought to nanoseconds: 2.5 ms becomes 2,500,000. The default case is nanoseconds
            // already.
            double t = r.GetAdjustedRealTime();
            switch (r.time_unit) {
            case benchmark::kSecond:
                t *= 1e9;
                break;
            case benchmark::kMillisecond:
                t *= 1e6;
                break;
            case benchmark::kMicrosecond:
                t *= 1e3;
                break;
            default:
                break;
            }
            res.nanos.push_back(t);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Runs after the last benchmark. The progress line is ended first so that it does not mix with
    // the summary on a terminal.
    void Finalize() override {
        progress::finish();
        ConsoleReporter::Finalize();
        std::ostream &out = GetOutputStream();
        char line[256];
        out << "\nSummary (median of repetitions; MB = 10^6 bytes; ratio = cxw MB/s / writer "
               "MB/s)\n";
        std::snprintf(line, sizeof line, "%-15s %-7s %-14s %10s %10s\n", "workload", "sink",
                      "writer", "MB/s", "cxw/writer");
        out << line;
        for (Workload wl : kWorkloads) {
            for (const char *sink : {"file", "file64k", "count"}) {
                // Without a cxw figure there is no ratio to give, so a filter that leaves cxw out
                // also drops the other writers' rows for that workload and sink.
                double cxw = mbps(wl, "cxw", sink);
                if (cxw == 0) continue;
                for (auto &w : gWriters) {
                    double v = mbps(wl, w->name(), sink);
                    if (v == 0) continue;
                    // A ratio above 1 means cxw is faster: 300 MB/s against 100 gives 3.00. The
                    // cxw row itself shows 1.00.
                    std::snprintf(line, sizeof line, "%-15s %-7s %-14s %10.1f %10.2f\n",
                                  workloadName(wl), sink, w->name(), v, cxw / v);
                    out << line;
                }
            }
        }
        out << "\ncreate and dispose one writer:\n";
        for (const char *w : {"cxw", "libxml2", "tinyxml2"}) {
            auto it = results_.find(std::string("create_dispose/") + w);
            if (it == results_.end()) continue;
            std::snprintf(line, sizeof line, "  %-10s %10.2f us\n", w,
                          median(it->second.nanos) / 1e3);
            out << line;
        }

        out << "\nGoals (file sink):\n";
        goal(out, "conditions >= 4x libxml2", Workload::Conditions, "libxml2", 4.0);
        goal(out, "conditions >= 2.5x tinyxml2", Workload::Conditions, "tinyxml2", 2.5);
        goal(out, "conditions >= 0.8x fprintf", Workload::Conditions, "fprintf", 0.8);
        wholeElementGoal(out, "file");
        goal(out, "text_ascii >= 0.5x fwrite", Workload::TextAscii, "fwrite", 0.5);
        goal(out, "text_utf8 >= 0.4x fwrite", Workload::TextUtf8, "fwrite", 0.4);
        out << "\nEvery workload >= 2x libxml2 and >= 1.5x tinyxml2, file and counting sinks:\n";
        for (Workload wl : kWorkloads) {
            for (const char *sink : {"file", "count"}) {
                std::string what = std::string(workloadName(wl)) + " " + sink;
                goal(out, (what + " >= 2x libxml2").c_str(), wl, "libxml2", 2.0, sink);
                goal(out, (what + " >= 1.5x tinyxml2").c_str(), wl, "tinyxml2", 1.5, sink);
            }
        }
        out << "\nThe first ratios on a stream given a 64 KiB buffer (setvbuf by the caller):\n";
        goal(out, "conditions >= 4x libxml2", Workload::Conditions, "libxml2", 4.0, "file64k");
        goal(out, "conditions >= 2.5x tinyxml2", Workload::Conditions, "tinyxml2", 2.5, "file64k");
        goal(out, "conditions >= 0.8x fprintf", Workload::Conditions, "fprintf", 0.8, "file64k");
        wholeElementGoal(out, "file64k");
        goal(out, "text_ascii >= 0.5x fwrite", Workload::TextAscii, "fwrite", 0.5, "file64k");
        goal(out, "text_utf8 >= 0.4x fwrite", Workload::TextUtf8, "fwrite", 0.4, "file64k");
        auto it = results_.find("create_dispose/cxw");
        if (it != results_.end()) {
            // Here less is better, unlike the throughput goals, and exactly 20 us counts as
            // missed.
            double us = median(it->second.nanos) / 1e3;
            std::snprintf(line, sizeof line, "  %-42s %8.2f us   %s\n", "create+dispose < 20 us",
                          us, us < 20 ? "met" : "MISSED");
            out << line;
        }

        out << "\nThe C++ interface on the conditions, its cost over the C interface:\n";
        for (const char *sink : {"file", "file64k"}) {
            // The cost is the C interface's speed over the C++ one's, less 1. With c = 105 and p =
            // 100 MB/s it prints +5.0% and the goal is met; c = 120 gives +20.0%, a miss. A
            // negative figure means the C++ form was faster.
            double c = mbps(Workload::Conditions, "cxw", sink);
            for (const char *cxx : {"cxx", "cxx-typed", "cxx-body"}) {
                double p = mbps(Workload::Conditions, cxx, sink);
                if (c == 0 || p == 0) continue;
                std::string what = std::string(cxx) + " " + sink + " within 10% of cxw";
                std::snprintf(line, sizeof line, "  %-42s %+7.1f%%   %s\n", what.c_str(),
                              (c / p - 1) * 100, c / p <= 1.10 ? "met" : "MISSED");
                out << line;
            }
        }
        out << "\nOne double to text (ns per value):\n";
        for (const char *f : {"cxx", "to_chars", "snprintf_17g"}) {
            auto d = results_.find(std::string("doubles/") + f);
            if (d == results_.end()) continue;
            // The stored time is for a whole iteration, so it is divided by the number of values
            // to give the time for one.
            std::snprintf(line, sizeof line, "  %-14s %8.1f ns\n", f,
                          median(d->second.nanos) / double(numberBenchmarkValues()));
            out << line;
        }
    }

  private:
    // Builds the same "workload/writer/sink" key that main registers; the two must change
    // together. Returns 0 for a benchmark that did not run or has no byte rate, and callers must
    // test for that before dividing.
    double mbps(Workload wl, const char *writer, const char *sink) {
        auto it = results_.find(std::string(workloadName(wl)) + "/" + writer + "/" + sink);
        return it == results_.end() ? 0 : median(it->second.mbps);
    }
    // Compares cxw with one peer on the same workload and sink. With cxw at 450 MB/s, the peer at
    // 100 and want = 4.0 it prints 4.50x and "met". If either figure is absent it prints nothing,
    // so a filtered run does not report false misses.
    void goal(std::ostream &out, const char *what, Workload wl, const char *peer, double want,
              const char *sink = "file") {
        double c = mbps(wl, "cxw", sink), p = mbps(wl, peer, sink);
        if (c == 0 || p == 0) return;
        char line[256];
        std::snprintf(line, sizeof line, "  %-42s %8.2fx   %s\n", what, c / p,
                      c / p >= want ? "met" : "MISSED");
        out << line;
    }

    // The conditions with each paramVector written by cxwWriteElement
    // (cxw-element) at least as fast as the fprintf writer.
    void wholeElementGoal(std::ostream &out, const char *sink) {
        // goal() always puts the "cxw" writer on top of the ratio, so this comparison, which
        // starts from cxw-element, needs its own lookup.
        double c = mbps(Workload::Conditions, "cxw-element", sink),
               p = mbps(Workload::Conditions, "fprintf", sink);
        if (c == 0 || p == 0) return;
        char line[256];
        std::snprintf(line, sizeof line, "  %-42s %8.2fx   %s\n",
                      "conditions, cxw-element >= 1x fprintf", c / p,
                      c / p >= 1 ? "met" : "MISSED");
        out << line;
    }

    std::map<std::string, Result> results_;
};

} // namespace

// The order matters: flags are parsed, reference documents written, the other writers made and
// checked, and only then are benchmarks registered and run. Missed goals do not change the exit
// status; a byte difference does so under --check-only alone.
int main(int argc, char **argv) {
    bool check = true, checkOnly = false;
    std::string dump;
    std::vector<char *> args;
    // Writable arrays, because Initialize takes char ** and a string literal does not convert to
    // char * in C++.
    static char defaultReps[] = "--benchmark_repetitions=3";
    static char defaultMin[] = "--benchmark_min_time=0.3";
    static char reportAll[] = "--benchmark_report_aggregates_only=true";
    // Repetitions run in random order across all benchmarks, so that a
    // change of load on the shared machine spreads over every writer instead
    // of falling on the few that ran while it lasted.
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    // The defaults go ahead of the caller's flags, and the last of a flag wins, so
    // --benchmark_repetitions=5 on the command line overrides the 3 given here.
    args.push_back(argv[0]);
    args.push_back(defaultReps);
    args.push_back(defaultMin);
    args.push_back(reportAll);
    args.push_back(interleave);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-check") == 0)
            check = false;
        else if (std::strcmp(argv[i], "--check-only") == 0)
            checkOnly = true;
        else if (std::strncmp(argv[i], "--dump=", 7) == 0)
            dump = argv[i] + 7;
        else
            args.push_back(argv[i]);
    }
    // What the progress line counts: the runs of the benchmarks the filter
    // picks (read before Google Benchmark takes its flags out of args; the
    // last of a flag wins, as there).
    int repetitions = 1;
    std::string filter;
    for (const char *arg : args) {
        // 24 and 19 are the lengths of the two prefixes, so that arg + 24 and arg + 19 point at
        // the value after the equals sign.
        if (std::strncmp(arg, "--benchmark_repetitions=", 24) == 0)
            repetitions = std::atoi(arg + 24);
        else if (std::strncmp(arg, "--benchmark_filter=", 19) == 0)
            filter = arg + 19;
    }
    // The count is taken before the null pointer is added: argv ends with a null that argc does
    // not include, and Initialize gets the same layout.
    int n = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());

    inputs();
    gWriters.push_back(makeCxw(false));
    for (Workload wl : kWorkloads) {
        Sink f = Sink::openFile("reference");
        gWriters[0]->write(wl, f);
        gExpected[size_t(wl)] = readFile(f.path);
        f.close();
        if (!dump.empty()) {
            // fopen creates no directories, so DIR has to exist already. A file that cannot be
            // opened is passed over and the run goes on.
            std::string path = dump + "/" + workloadName(wl) + ".xml";
            FILE *out = std::fopen(path.c_str(), "wb");
            if (out) {
                std::fwrite(gExpected[size_t(wl)].data(), 1, gExpected[size_t(wl)].size(), out);
                std::fclose(out);
            }
        }
    }
    gWriters.push_back(makeCxw(true));
    gWriters.push_back(makeCxwElement());
    gWriters.push_back(makeCxx(CxxForm::Guards));
    gWriters.push_back(makeCxx(CxxForm::Typed));
    gWriters.push_back(makeCxx(CxxForm::Body));
    gWriters.push_back(makeLibxml2());
    gWriters.push_back(makeTinyxml2());
    gWriters.push_back(makeFprintf());
    // These two get the address of the reference documents, so they come after the loop that fills
    // them.
    gWriters.push_back(makeLimit(&gExpected));
    gWriters.push_back(makeLimit(&gExpected, 100));
    if (check || checkOnly) {
        int d = checkBytes();
        // The message without a conversion ignores the extra argument d, which C allows for
        // printf.
        std::printf(d ? "%d difference(s) found\n\n" : "all writers write the same bytes\n\n", d);
        std::fflush(stdout);
        // --check-only wins over --no-check and leaves before any benchmark is registered. Without
        // it, differences are printed and the timing still goes ahead.
        if (checkOnly) return d ? 1 : 0;
    }

    for (Workload wl : kWorkloads) {
        for (auto &w : gWriters) {
            if (!w->writes(wl)) continue;
            for (SinkKind kind : {SinkKind::File, SinkKind::File64k, SinkKind::Count}) {
                if (kind == SinkKind::Count && !w->hasCountSink()) continue;
                std::string name =
                    std::string(workloadName(wl)) + "/" + w->name() + "/" + sinkName(kind);
                Writer *writer = w.get();
                // Captured by value, since the function runs long after these loop variables are
                // gone. The writer is a plain pointer and stays owned by gWriters.
                registerTracked(name, true, [writer, wl, kind](benchmark::State &s) {
                    runWrite(s, writer, wl, kind);
                })->Unit(benchmark::kMillisecond);
            }
        }
    }
    for (const char *w : {"cxw", "libxml2", "tinyxml2"})
        registerTracked(std::string("create_dispose/") + w, true, [w](benchmark::State &s) {
            runCreate(s, w);
        })->Unit(benchmark::kMicrosecond);

    registerNumberBenchmarks();

    // Comes after all registrations, because the progress count covers the benchmarks that the
    // filter picks.
    progress::start(repetitions, filter);
    // The table in colour on a terminal only, not into a file or a pipe
    // (make bench | tee).
    SummaryReporter reporter(isatty(1) ? SummaryReporter::OO_ColorTabular
                                       : SummaryReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Finalize has already done this after a normal run; the call here covers runs that never
    // reach it, such as one with --benchmark_list_tests.
    progress::finish();
    benchmark::Shutdown();
    // Safe to empty only now that no benchmark can run any more, as their functions point into
    // this list.
    gWriters.clear();
    return 0;
}
