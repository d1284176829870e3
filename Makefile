# make run         — set up, build (release) and start Ostrel
# make test        — set up, build (debug + sanitizers) and run every test suite
# make test-stress — the suites five times over while every core is busy with another load
# make bench       — build (release) and run the benchmarks (start-up, memory, codec)
# make desktop-entry — build (release) and register Ostrel for this user as the handler of pvnapp: links
# make build-cost  — the CPU cost of a cold dev build (no ccache) and its costliest units
SHELL := /bin/bash
JOBS ?= $(shell nproc)

# ccache shares results between clones of this repository (CI builds a fresh one).
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime
# The prefix map names the clone's own folder and maps it away: the objects are the same in every
# clone, so the option stays out of the hash.
export CCACHE_IGNOREOPTIONS := -ffile-prefix-map=*
export CCACHE_MAXSIZE ?= 5G

.PHONY: setup build-dev build-release test test-stress run bench desktop-entry build-cost clean

# Setup runs again only when its script or the npm manifest changed.
SETUP_STAMP := build/.setup-done
$(SETUP_STAMP): scripts/setup.sh package.json
	bash scripts/setup.sh
	@mkdir -p build && touch $@

setup: $(SETUP_STAMP)

# Configure once; afterwards the build itself re-runs CMake when a CMakeLists.txt or a glob changes.
build/%/build.ninja: CMakePresets.json | $(SETUP_STAMP)
	cmake --preset $*

build-dev: build/dev/build.ninja
	cmake --build --preset dev -j $(JOBS)

build-release: build/release/build.ninja
	cmake --build --preset release -j $(JOBS)

test: build-dev
	ctest --preset dev -j $(JOBS)

# Five rounds of the whole suite under a CPU hog on every core: a test that leans on timing fails here.
STRESS_ROUNDS ?= 5
test-stress: build-dev
	@command -v stress-ng >/dev/null || { echo "stress-ng is missing: run make setup" >&2; exit 1; }
	@stress-ng --cpu $$(nproc) --quiet & hog=$$!; \
	trap 'kill $$hog 2>/dev/null; wait $$hog 2>/dev/null' EXIT; \
	for round in $$(seq $(STRESS_ROUNDS)); do \
	  echo "== round $$round of $(STRESS_ROUNDS) under load"; \
	  ctest --preset dev -j $(JOBS) || exit 1; \
	done; \
	echo "$(STRESS_ROUNDS) rounds passed under full CPU load"

# Starts the stand-in product server, then Ostrel pointed at it; the server stops with the app.
# The server keeps its state in OSTREL_SERVER_DATA and listens on the same port at every run, so
# what the app stored (ids, file addresses) still matches it next time.
# OSTREL_UPDATE_FEED=<file.json>: the stand-in offers that update (GET /zub_mac_update answers the file).
# OSTREL_GRANT=phone-calls,recorder: every account gets the phone-call role and a linked recorder.
OSTREL_SERVER_PORT ?= 8765
OSTREL_UPDATE_FEED ?=
OSTREL_GRANT ?=
OSTREL_SERVER_DATA ?= $(or $(XDG_DATA_HOME),$(HOME)/.local/share)/ostrel-server
run: build-release
	@server_args=(); [ -n "$$OSTREL_DEPLOYMENT" ] || server_args=(--write-deployment "$(OSTREL_SERVER_DATA)/deployment.json"); \
	[ -z "$(OSTREL_UPDATE_FEED)" ] || server_args+=(--update-feed "$(abspath $(OSTREL_UPDATE_FEED))"); \
	[ -z "$(OSTREL_GRANT)" ] || server_args+=(--grant "$(OSTREL_GRANT)"); \
	coproc SERVER { exec ./build/release/bin/ostrel-server --port $(OSTREL_SERVER_PORT) --data "$(OSTREL_SERVER_DATA)" "$${server_args[@]}"; }; \
	server_pid=$$SERVER_PID; exec {from_server}<&"$${SERVER[0]}"; \
	trap 'kill $$server_pid 2>/dev/null' EXIT; \
	declare -A stand_in=(); \
	while read -r name value <&$$from_server && [ "$$name" != ready ]; do stand_in[$$name]=$$value; done; \
	base=$${stand_in[listening]#on }; \
	[ -n "$$base" ] || exit 1; \
	echo "Stand-in server: $$base (another port: make run OSTREL_SERVER_PORT=<port>)"; \
	echo "Stand-in data: $${stand_in[data]}"; \
	OSTREL_API_BASE=$$base OSTREL_DEPLOYMENT=$${OSTREL_DEPLOYMENT:-$${stand_in[deployment]}} \
	OSTREL_REALTIME_STREAMING_HOST=$${stand_in[realtime]} OSTREL_TRANSCRIBE_STREAMING_HOST=$${stand_in[transcribe]} \
	./build/release/bin/Ostrel

# The sign-in web pages end in a pvnapp: link; the desktop starts the registered Ostrel with it,
# which hands it to the running one.
DESKTOP_APPS ?= $(or $(XDG_DATA_HOME),$(HOME)/.local/share)/applications
desktop-entry: build-release
	@mkdir -p "$(DESKTOP_APPS)"
	@sed 's|^Exec=Ostrel |Exec="$(CURDIR)/build/release/bin/Ostrel" |' assets/linux/ostrel.desktop > "$(DESKTOP_APPS)/ostrel.desktop"
	@echo "Installed $(DESKTOP_APPS)/ostrel.desktop"
	@if command -v xdg-mime >/dev/null; then xdg-mime default ostrel.desktop x-scheme-handler/pvnapp; \
	else echo "xdg-mime not found: the entry's MimeType line registers the pvnapp: scheme"; fi
	@if command -v update-desktop-database >/dev/null; then update-desktop-database "$(DESKTOP_APPS)"; fi

bench: build-release
	@status=0; for b in build/release/bin/bench_*; do [ -x "$$b" ] && { "$$b" || status=1; }; done; exit $$status

build-cost: setup
	bash scripts/build-cost.sh $(JOBS)

clean:
	rm -rf build
