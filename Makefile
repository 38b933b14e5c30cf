# Set-up and everyday commands. `make run` and `make test` install what they need on a fresh machine.
.PHONY: all deps build test bench run clean

ASAN_DIR    := build/asan
RELEASE_DIR := build/release
JOBS        ?= $(shell nproc)

all: build

deps:
	@scripts/install-deps

# The everyday build: sanitizers on, as the tests run it.
build: deps
	@cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON >/dev/null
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

clean:
	rm -rf build
