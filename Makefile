# Front door. The real build is CMake with presets; these targets only string
# the presets together.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test test-native test-asan test-fuzz lint setup setup-test clean

all: build

setup:
	@scripts/setup.sh run

setup-test:
	@scripts/setup.sh test

build: setup
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

run: build
	scripts/run.sh

# Quick loop: the native release tests alone.
test-native: build
	ctest --preset default -j $(JOBS)

test-asan: setup-test
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

lint: build
	scripts/lint.sh

# Bounded fuzzing of every libFuzzer target (clang); longer runs: docs/fuzzing.md.
FUZZ_SECONDS ?= 45
test-fuzz: setup-test
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	scripts/fuzz.sh $(FUZZ_SECONDS)

test: setup-test
	$(MAKE) test-native
	$(MAKE) lint
	$(MAKE) test-asan
	$(MAKE) test-fuzz

clean:
	rm -rf build build-debug build-asan build-fuzz build-win32
