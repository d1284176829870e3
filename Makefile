# make run   — set up, build (release) and start Ostrel
# make test  — set up, build (debug + sanitizers) and run every test suite
# make bench — build (release) and run the benchmarks
SHELL := /bin/bash
JOBS ?= $(shell nproc)

# ccache shares results between clones of this repository (CI builds a fresh one).
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE ?= 5G

.PHONY: setup build-dev build-release test run bench clean

setup:
	bash scripts/setup.sh

build-dev: setup
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)

build-release: setup
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

test: build-dev
	ctest --preset dev -j $(JOBS)

run: build-release
	./build/release/bin/Ostrel

bench: build-release
	@for b in build/release/bin/bench_*; do [ -x "$$b" ] && "$$b"; done; true

clean:
	rm -rf build
