# Two commands: `make run` builds the library and the three condition tools
# alone and runs them (output under out/); `make test` builds everything else
# too and runs every test.  Both build in $(BUILD) (default build/).
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

# The build runs make again under CMake: without this every directory it
# enters and leaves would print a line.
MAKEFLAGS += --no-print-directory

# What each command configures.  `make run` leaves out every part that needs
# more than a compiler, CMake and Boost's headers (tests, examples,
# benchmarks, the canonicalizer, the Python module); `make test` turns them
# on again.  Options given in CMAKE_FLAGS come last and win.
RUN_OPTIONS = -DCXW_BUILD_TOOLS=ON -DCXW_BUILD_CANON=OFF -DCXW_BUILD_TESTS=OFF \
	-DCXW_BUILD_EXAMPLES=OFF -DCXW_BUILD_BENCH=OFF -DCXW_BUILD_PYTHON=OFF
TEST_OPTIONS = -DCXW_BUILD_TOOLS=ON -DCXW_BUILD_CANON=ON -DCXW_BUILD_TESTS=ON \
	-DCXW_BUILD_EXAMPLES=ON -DCXW_BUILD_PYTHON=ON
# CMake's report shows when the configure fails; otherwise only its warnings
# and the project's own notes (the Python interpreter the module is for).
CONFIGURE = . .ci/lib.sh && configure -S . -B $(BUILD)
TOOLS = pxAlignment qwAlignment pxCond

.PHONY: all deps build run test asan coverage bench format clean

all: build

deps:
	@.ci/deps

# Configured on every run, so that CMAKE_FLAGS given now take effect in a tree
# configured before (a configure of an existing tree takes about a second).
build: deps
	@echo "== configuring $(BUILD)/ (library, tools, canonicalizer, Python module, tests, examples)"
	@$(CONFIGURE) $(TEST_OPTIONS) $(CMAKE_FLAGS)
	@echo "== building all of it in $(BUILD)/"
	@cmake --build $(BUILD) -j $(JOBS)

run:
	@.ci/deps --run
	@echo "== configuring $(BUILD)/ for the library and the condition tools alone"
	@$(CONFIGURE) $(RUN_OPTIONS) $(CMAKE_FLAGS)
	@echo "== building the library and $(TOOLS)"
	@cmake --build $(BUILD) -j $(JOBS) --target condition_tools
	@echo "== running them in out/"
	@mkdir -p out
	@cd out && $(abspath $(BUILD))/tools/pxAlignment >/dev/null
	@$(BUILD)/tools/qwAlignment > out/qwAlignment.out
	@$(BUILD)/tools/pxCond > out/pxCond.out
	@echo "out/ holds (every run writes the same bytes):"
	@echo "  Detectors.xml, Modules.xml, Sensors.xml"
	@echo "      pxAlignment's alignment conditions of detector PX, one XML document each"
	@echo "  AlignmentCatalog.xml"
	@echo "      pxAlignment's catalog of them, an XML document"
	@echo "  qwAlignment.out"
	@echo "      qwAlignment's standard output, not one XML document: the alignment"
	@echo "      conditions of detector QW and their catalog, two XML documents, each"
	@echo "      followed by a line of one space and an empty line"
	@echo "  pxCond.out"
	@echo "      pxCond's standard output, not XML: the readout map of detector PX as an"
	@echo "      XML document, a line of one space and an empty line, then a summary table"
	@echo "The programs: $(BUILD)/tools/pxAlignment, $(BUILD)/tools/qwAlignment and"
	@echo "$(BUILD)/tools/pxCond (each answers --help)."
	@echo "make test builds the rest (the canonicalizer, the Python module, tests, examples)"
	@echo "and runs every test."

test: build
	@echo "== running every test"
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

asan: deps
	@echo "== configuring build-asan/ (Debug, AddressSanitizer + UndefinedBehaviorSanitizer)"
	@. .ci/lib.sh && configure -S . -B build-asan -DCXW_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	@echo "== building it"
	@cmake --build build-asan -j $(JOBS)
	@echo "== running every test under the sanitizers"
	@cd build-asan && ctest --output-on-failure -j $(JOBS)

# Line and branch coverage of cxw/ over every test (Debug build with gcc's
# counters in build-cov/): the table per file; tests/coverage.sh --list also
# names the lines and branches never run.
coverage: deps
	JOBS=$(JOBS) tests/coverage.sh

# The benchmarks, in five stages that each say what they do and how far they
# are (README.md, "Benchmarks", gives their length and knobs):
# 1. a Release build of the benchmark programs and cxwcanon (and the Python
#    module) in build-bench/;
# 2. cxw_bench: the byte check, then Google Benchmark's table, the summary
#    of MB/s and ratios and the goals; the JSON of the run goes to
#    build-bench/bench.json and its chart to build-bench/bench.png
#    (docs/performance.md tells how to count instructions);
# 3. cxwcanon beside xmllint --c14n on generated documents (CANON_MB, the
#    larger one's size in MB, default 200) and the documents installed under
#    /usr/share: build-bench/canon.md and build-bench/canon.png;
# 4. the growth table (time and peak memory for 10^3..10^6 of each
#    dimension): build-bench/growth.md;
# 5. the Python module beside the Python ways on the conditions workload
#    (bench/python_conditions.py): build-bench/python.md.
bench:
	@.ci/deps libbenchmark-dev libtinyxml2-dev gnuplot-nox libxml2-utils time
	@echo "== bench 1/5: building the benchmarks and cxwcanon (Release) in build-bench/"
	@. .ci/lib.sh && configure -S . -B build-bench -DCMAKE_BUILD_TYPE=Release \
		-DCXW_BUILD_BENCH=ON -DCXW_BUILD_TESTS=OFF -DCXW_BUILD_EXAMPLES=OFF -DCXW_BUILD_TOOLS=ON \
		-DCXW_BUILD_CANON=ON
	@cmake --build build-bench -j $(JOBS) --target cxw_bench cxw_cond_count cxw_growth cxwcanon cxw_bare_parse
	@if [ -f build-bench/python/CMakeFiles/cxw_python.dir/build.make ]; then \
		cmake --build build-bench -j $(JOBS) --target cxw_python; fi
	@echo "== bench 2/5: cxw_bench, every writer on every workload and sink (the longest stage)"
	@build-bench/bench/cxw_bench --benchmark_out=build-bench/bench.json \
		--benchmark_out_format=json $(BENCH_FLAGS)
	@if command -v gnuplot >/dev/null && command -v python3 >/dev/null; then \
		python3 bench/chart.py build-bench/bench.json build-bench/bench.png; fi
	@echo "== bench 3/5: cxwcanon beside xmllint --c14n"
	@python3 bench/canon.py build-bench/tools/cxwcanon build-bench $(CANON_MB)
	@echo "== bench 4/5: the growth table"
	@build-bench/bench/cxw_growth | tee build-bench/growth.md
	@echo "== bench 5/5: the Python module beside the Python ways on the conditions"
	@py=$$(sed -n 's/^CXW_PYTHON:FILEPATH=//p' build-bench/CMakeCache.txt); \
	if [ -n "$$py" ] && [ -d build-bench/python/cxw ]; then \
		"$$py" bench/python_conditions.py --build build-bench | tee build-bench/python.md; \
	else echo "no Python module built (python3-dev, pybind11-dev, python3-pybind11)"; fi
	@echo "== bench done: build-bench/bench.json and bench.png, canon.md and canon.png, growth.md, python.md"

# Formats every C and C++ source as .clang-format says (CI checks it).
format:
	.ci/sources | xargs clang-format -i --style=file

clean:
	rm -rf $(BUILD) build-asan build-cov out
