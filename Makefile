# Thin wrapper over the CMake presets.
.PHONY: all deps configure build test run bench asan clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@if [ ! -f build/build.ninja ]; then cmake --preset default; fi

build: configure
	cmake --build --preset default

# Builds what the tests run (not the benchmarks and tools), then runs them.
test: configure
	cmake --build --preset default --target orbit_test_programs
	ctest --preset default --output-on-failure -j4

run: build
	scripts/run-demo $(ARGS)

# Every benchmark once, one table of figure, baseline and ratio.
bench: build
	scripts/bench build

asan: deps
	@if [ ! -f build-asan/build.ninja ]; then cmake --preset asan; fi
	cmake --build --preset asan --target orbit_test_programs
	ctest --preset asan --output-on-failure -j4

clean:
	rm -rf build build-asan
