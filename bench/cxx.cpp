// The C++ interface (cxw/cxw.hpp) on the conditions workload, beside the C
// interface; and its typed doubles beside snprintf("%.17g") and
// std::to_chars.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cxw/cxw.hpp"
#include "writers.h"

namespace bench {

namespace {

// The conditions through cxw::Writer: element guards, string_view values;
// typed, classID and the zero offsets are numbers rather than their texts.
class Cxx : public Writer {
  public:
    explicit Cxx(bool typed)
        : typed_(typed), zeda_(w_.declareElement("ZEDA")),
          condition_(w_.declareElement("condition")),
          paramVector_(w_.declareElement("paramVector")), name_(w_.declareAttribute("name")),
          classID_(w_.declareAttribute("classID")), type_(w_.declareAttribute("type")) {}
    const char *name() const override { return typed_ ? "cxx-typed" : "cxx"; }
    bool writes(Workload wl) const override { return wl == Workload::Conditions; }
    // The C++ sinks are a string, a stream and a FILE; the counting
    // callbacks of the other writers have no counterpart.
    bool hasCountSink() const override { return false; }

    void write(Workload, Sink &s) override {
        s.rewindFile();
        w_.startDocument(s.f);
        {
            auto root = w_.element(zeda_);
            w_.addText("\n  ");
            for (const std::string &n : inputs().conditionNames)
                condition(n);
        }
        w_.endDocument();
    }

  private:
    void condition(const std::string &n) {
        {
            auto c = w_.element(condition_);
            if (typed_)
                w_.addAttribute(classID_, 6);
            else
                w_.addAttribute(classID_, "6");
            w_.addAttribute(name_, n);
            w_.addText("\n    ");
            paramVector("dPosXYZ");
            w_.addText("\n    ");
            paramVector("dRotXYZ");
            w_.addText("\n  ");
        }
        w_.addText("\n  ");
    }
    void paramVector(const char *n) {
        auto v = w_.element(paramVector_);
        w_.addAttribute(name_, n);
        w_.addAttribute(type_, "double");
        if (typed_)
            w_.addTextList({0.0, 0.0, 0.0});
        else
            w_.addText("0 0 0");
    }

    bool typed_;
    cxw::Writer w_;
    cxw::Element zeda_, condition_, paramVector_;
    cxw::Attribute name_, classID_, type_;
};

// Doubles as measurements come: a few significant digits at various scales,
// and random bit patterns (17 digits, any exponent).
const std::vector<double> &doubles() {
    static const std::vector<double> values = [] {
        std::mt19937_64 rng(14);
        std::vector<double> v;
        for (size_t i = 0; i < numberBenchmarkValues(); ++i) {
            if (i % 2) {
                std::uint64_t bits = rng();
                double d;
                std::memcpy(&d, &bits, sizeof d);
                v.push_back(std::isfinite(d) ? d : 0.5);
            } else {
                double scale = std::pow(10.0, int(rng() % 12) - 6);
                v.push_back(double(rng() % 100000) * scale);
            }
        }
        return v;
    }();
    return values;
}

template <typename Format> void formatDoubles(benchmark::State &state, Format format) {
    const std::vector<double> &v = doubles();
    char buf[64];
    size_t bytes = 0;
    for (auto _ : state) {
        for (double d : v) {
            bytes += size_t(format(buf, d) - buf);
            benchmark::DoNotOptimize(buf);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
    state.counters["bytes_per_value"] = double(bytes) / double(state.iterations() * v.size());
}

} // namespace

size_t numberBenchmarkValues() {
    return 4096;
}

std::unique_ptr<Writer> makeCxx(bool typed) {
    return std::unique_ptr<Writer>(new Cxx(typed));
}

void registerNumberBenchmarks() {
    auto add = [](const char *name, auto format) {
        benchmark::RegisterBenchmark(name, [format](benchmark::State &s) {
            formatDoubles(s, format);
        })->Unit(benchmark::kMicrosecond);
    };
    add("doubles/cxx", [](char *out, double d) { return cxw::detail::writeValue(out, d); });
    add("doubles/to_chars",
        [](char *out, double d) { return std::to_chars(out, out + 64, d).ptr; });
    add("doubles/snprintf_17g",
        [](char *out, double d) { return out + std::snprintf(out, 64, "%.17g", d); });
}

} // namespace bench
