# Two commands: `make run` builds and runs the three tools (output under out/),
# `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps build run test asan coverage bench format clean

all: build

deps:
	@.ci/deps

# Configured on every run, so that CMAKE_FLAGS given now take effect in a tree
# configured before (a configure of an existing tree takes about a second).
build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@mkdir -p out
	cd out && ../$(BUILD)/tools/pxAlignment
	$(BUILD)/tools/qwAlignment > out/qwAlignment.out
	$(BUILD)/tools/pxCond > out/pxCond.out
	@echo "wrote out/Detectors.xml, out/Modules.xml, out/Sensors.xml, out/AlignmentCatalog.xml, out/qwAlignment.out and out/pxCond.out"

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

asan: deps
	cmake -S . -B build-asan -DCXW_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

# Line and branch coverage of cxw/ over every test (Debug build with gcc's
# counters in build-cov/): the table per file; tests/coverage.sh --list also
# names the lines and branches never run.
coverage: deps
	JOBS=$(JOBS) tests/coverage.sh

# Release build of the benchmark program in build-bench/, then one run of it:
# byte check, Google Benchmark's table, the summary of MB/s and ratios and the
# goals; the JSON of the run goes to build-bench/bench.json and its chart to
# build-bench/bench.png (docs/performance.md tells how to count instructions).
# Then cxwcanon beside xmllint --c14n on generated documents (CANON_MB, the
# larger one's size in MB, default 200) and the documents installed under
# /usr/share: build-bench/canon.md and build-bench/canon.png.  Last the
# growth table (time and peak memory for 10^3..10^6 of each dimension):
# build-bench/growth.md.
bench:
	@.ci/deps libtinyxml2-dev gnuplot-nox libxml2-utils time
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DCXW_BUILD_BENCH=ON -DCXW_BUILD_TESTS=OFF -DCXW_BUILD_TOOLS=ON
	cmake --build build-bench -j $(JOBS) --target cxw_bench cxw_cond_count cxw_growth cxwcanon
	build-bench/bench/cxw_bench --benchmark_out=build-bench/bench.json --benchmark_out_format=json $(BENCH_FLAGS)
	@if command -v gnuplot >/dev/null && command -v python3 >/dev/null; then python3 bench/chart.py build-bench/bench.json build-bench/bench.png; fi
	python3 bench/canon.py build-bench/tools/cxwcanon build-bench $(CANON_MB)
	build-bench/bench/cxw_growth | tee build-bench/growth.md

# Formats every C and C++ source as .clang-format says (CI checks it).
format:
	.ci/sources | xargs clang-format -i --style=file

clean:
	rm -rf $(BUILD) build-asan build-cov out
