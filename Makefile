# Thin wrapper over CMake and CTest.
#   make run    build the programs only, then open the dialog (or, without a display, export the
#               bundled samples)
#   make test   build and run every test, normal and sanitizer builds, warnings as errors
#   make bench  build the benchmarks, export the largest recordings and time their reports
#   make fuzz   build the fuzz targets with clang and run each for FUZZ_SECONDS (default 60)

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
ASAN_BUILD ?= build-asan
RUN_BUILD ?= build-run
CMAKE_FLAGS ?=
BENCH_DIR ?= $(BUILD)/bench-data
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all deps build build-asan test test-normal test-asan run bench fuzz clean

# make test keeps warnings at zero; other builds keep whatever their cache says (off by default).
WERROR_FLAG =
test test-normal test-asan: WERROR_FLAG = -DQUILLON_WERROR=ON

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR_FLAG) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUILLON_SANITIZE=ON $(WERROR_FLAG) $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test-normal: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

test-asan: build-asan
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

test: test-normal test-asan

# The programs alone, in their own build folder: no tests, so neither GoogleTest nor Google
# Benchmark is needed.
run:
	@scripts/install-deps --programs
	cmake -S . -B $(RUN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DQUILLON_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(RUN_BUILD) -j $(JOBS)
	@scripts/run-samples $(RUN_BUILD)

# Not part of make test or CI: exports the largest recordings with quillon-export and compares
# each with the copy floor of the machine; callgrind (valgrind) counts instructions per line.
bench: build
	@scripts/install-deps valgrind
	$(BUILD)/bench/quillon-bench --export $(BUILD)/app/cli/quillon-export --work $(BENCH_DIR) --runs 15 --callgrind
	$(BUILD)/bench/quillon-report-bench --work $(BENCH_DIR)

fuzz:
	@scripts/install-deps clang libclang-rt-14-dev
	CC=clang CXX=clang++ cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	fuzz/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(RUN_BUILD) $(FUZZ_BUILD) build-matrix
