/*
 * Counts finished benchmark repetitions and reports them on standard error, as one line redrawn in
 * place on a terminal and otherwise as a new line per tenth of the run. Names have to be added
 * before start(), which matches them against the filter and fixes the total; a name added later
 * stays unselected. From then on ran() updates the count and show() prints it. A gTotal of 0 marks
 * the time outside a run, in which ran() and finish() return at once. All of this is plain global
 * state without a lock.
 */
#include "progress.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <vector>

namespace bench {
namespace progress {

namespace {

using Clock = std::chrono::steady_clock;

struct Tracked {
    std::string name;
    bool selected = false;
    std::int64_t iterations = 0; // of the latest measured repetition
    int repetitions = 0;         // runs with that many iterations
};

std::vector<Tracked> gTracked;
int gRepetitions = 0;
int gTotal = 0; // repetitions to run in all; 0 before start
int gDone = 0;
int gShownTenth = -1;
bool gTerminal = false;
bool gOnScreen = false; // a progress line without its line end
Clock::time_point gStart, gShown;

std::string minutes(double seconds) {
    char text[32];
    // Adding 0.5 rounds to the nearest second: 89.6 becomes 90 and prints as "1:30".
    const long s = long(seconds + 0.5);
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

void show(bool last) {
    const Clock::time_point now = Clock::now();
    if (gTerminal) {
        if (!last && now - gShown < std::chrono::seconds(1)) return;
    } else {
        // The callers return early while gTotal is 0, so this never divides by zero.
        const int tenth = gDone * 10 / gTotal;
        if (!last && tenth == gShownTenth) return;
        gShownTenth = tenth;
    }
    gShown = now;
    const double elapsed = std::chrono::duration<double>(now - gStart).count();
    std::string left;
    if (gDone > 0 && gDone < gTotal)
        left = ", about " + minutes(elapsed * (gTotal - gDone) / gDone) + " left";
    std::fprintf(stderr, "%sbenchmarks: %d of %d runs done (%d%%), %s elapsed%s%s",
                 gTerminal ? "\r\033[K" : "", gDone, gTotal, gDone * 100 / gTotal,
                 minutes(elapsed).c_str(), left.c_str(), gTerminal && !last ? "" : "\n");
    std::fflush(stderr);
    gOnScreen = gTerminal && !last;
}

} // namespace

int add(const std::string &name) {
    gTracked.push_back(Tracked{name});
    return int(gTracked.size()) - 1;
}

void ran(int id, std::int64_t iterations) {
    if (gTotal == 0) return;
    Tracked &t = gTracked[size_t(id)];
    if (!t.selected) return;
    const int before = std::min(t.repetitions, gRepetitions);
    // A larger iteration count shows the earlier runs to be estimates, so counting restarts at 1.
    // With two repetitions, runs of 1, 100, 5000 and 5000 iterations leave gDone at 1, 1, 1 and 2.
    if (iterations > t.iterations) {
        t.iterations = iterations;
        t.repetitions = 1;
    } else if (iterations == t.iterations) {
        ++t.repetitions;
    }
    gDone += std::min(t.repetitions, gRepetitions) - before;
    show(false);
}

void start(int repetitions, const std::string &filter) {
    // The filter as Google Benchmark reads it: empty or "all" for every
    // benchmark, a leading '-' for those it does not match.
    std::string pattern = filter.empty() || filter == "all" ? "." : filter;
    const bool negative = pattern[0] == '-';
    if (negative) pattern.erase(0, 1);
    std::regex re;
    try {
        re = std::regex(pattern, std::regex::extended);
    } catch (const std::regex_error &) {
        return; // Google Benchmark refuses it too
    }
    int selected = 0;
    for (Tracked &t : gTracked) {
        // The comparison with `negative` inverts the match for a filter that began with '-'.
        t.selected = std::regex_search(t.name, re) != negative;
        selected += t.selected;
    }
    gRepetitions = std::max(repetitions, 1);
    gTotal = selected * gRepetitions;
    gTerminal = isatty(2);
    gStart = gShown = Clock::now();
    if (gTotal == 0) return;
    std::fprintf(stderr,
                 "benchmarks: %d, %d repetitions each in random order; the tables follow "
                 "once all have run\n",
                 selected, gRepetitions);
}

void pause() {
    if (!gOnScreen) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    gOnScreen = false;
}

void finish() {
    if (gTotal == 0) return;
    pause();
    if (gTerminal) show(true);
    gTotal = 0;
}

} // namespace progress
} // namespace bench
