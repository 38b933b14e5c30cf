# Set-up and everyday commands. `make run` and `make test` install what they need on a fresh machine.
.PHONY: all deps build test bench run fuzz format clean

ASAN_DIR    := build/asan
RELEASE_DIR := build/release
FUZZ_DIR    := build/fuzz
# `make fuzz` runs every target for FUZZ_SECONDS (or the targets named in FUZZ_TARGETS), FUZZ_JOBS at once.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=
JOBS        ?= $(shell nproc)

all: build

deps:
	@scripts/install-deps

# The everyday build: sanitizers on, as the tests run it; the benchmarks too, which the tests run once
# in their quick mode.
build: deps
	@cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_BUILD_BENCH=ON >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS)

test: build
	@scripts/run-tests $(ASAN_DIR)

bench: deps
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=ON >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)
	@scripts/run-bench $(RELEASE_DIR)

run: deps
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)
	@scripts/run-program $(RELEASE_DIR)

# Rewrites the C++ files as .clang-format says; the tests check that nothing is left to rewrite.
format: deps
	@scripts/format

# The libFuzzer targets, built with clang in their own build folder; never part of `make test`, which
# replays their saved inputs in the normal build instead.
fuzz:
	@scripts/install-deps --fuzz
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_FUZZ=ON \
		-DQV_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target qv_fuzzers
	@scripts/run-fuzz $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf build
