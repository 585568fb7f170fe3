# Two commands: `make run` builds and runs the three tools (output under out/),
# `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps build run test asan bench clean

all: build

deps:
	@.ci/deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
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

clean:
	rm -rf $(BUILD) build-asan out
