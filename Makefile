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

# Starts the stand-in product server, then Ostrel pointed at it; the server stops with the app.
OSTREL_SERVER_PORT ?= 0
run: build-release
	@coproc SERVER { exec ./build/release/bin/ostrel-server --port $(OSTREL_SERVER_PORT); }; \
	read -r _ _ base <&"$${SERVER[0]}" || { echo "ostrel-server did not start" >&2; exit 1; }; \
	trap 'kill $$SERVER_PID 2>/dev/null' EXIT; \
	OSTREL_API_BASE=$$base ./build/release/bin/Ostrel

bench: build-release
	@for b in build/release/bin/bench_*; do [ -x "$$b" ] && "$$b"; done; true

clean:
	rm -rf build
