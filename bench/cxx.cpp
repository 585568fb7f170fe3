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
#include "progress.h"
#include "writers.h"

namespace bench {

namespace {

// The conditions through cxw::Writer, string_view values, in three forms:
// element guards and strings (cxx); guards, and classID and the zero
// offsets as numbers rather than their texts (cxx-typed); the body form of
// element() and strings (cxx-body).
class Cxx : public Writer {
  public:
    explicit Cxx(CxxForm form)
        : form_(form), zeda_(w_.declareElement("ZEDA")), condition_(w_.declareElement("condition")),
          paramVector_(w_.declareElement("paramVector")), name_(w_.declareAttribute("name")),
          classID_(w_.declareAttribute("classID")), type_(w_.declareAttribute("type")) {}
    const char *name() const override {
        return form_ == CxxForm::Typed ? "cxx-typed" : form_ == CxxForm::Body ? "cxx-body" : "cxx";
    }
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
            if (form_ == CxxForm::Body)
                for (const std::string &n : inputs().conditionNames)
                    bodyCondition(n);
            else
                for (const std::string &n : inputs().conditionNames)
                    condition(n);
        }
        w_.endDocument();
    }

  private:
    void condition(const std::string &n) {
        {
            auto c = w_.element(condition_);
            if (form_ == CxxForm::Typed)
                w_.addAttribute(classID_, classIdValue_);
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
        if (form_ == CxxForm::Typed)
            w_.addTextList({offset_, offset_, offset_});
        else
            w_.addText("0 0 0");
    }
    void bodyCondition(const std::string &n) {
        w_.element(condition_, [&] {
            w_.addAttribute(classID_, "6");
            w_.addAttribute(name_, n);
            for (const char *pv : {"dPosXYZ", "dRotXYZ"}) {
                w_.addText("\n    ");
                w_.element(paramVector_, [&] {
                    w_.addAttribute(name_, pv);
                    w_.addAttribute(type_, "double");
                    w_.addText("0 0 0");
                });
            }
            w_.addText("\n  ");
        });
        w_.addText("\n  ");
    }

    CxxForm form_;
    // The typed numbers as data, as a caller's numbers are: constants here
    // would let the compiler fold a list into a constant text.
    int classIdValue_ = 6;
    double offset_ = 0.0;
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

std::unique_ptr<Writer> makeCxx(CxxForm form) {
    return std::unique_ptr<Writer>(new Cxx(form));
}

void registerNumberBenchmarks() {
    auto add = [](const char *name, auto format) {
        registerTracked(name, false, [format](benchmark::State &s) {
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
