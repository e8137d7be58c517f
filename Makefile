# SPDX-License-Identifier: Apache-2.0
# Front door of the kit: every target installs what is missing first.
#   make demo   build and run all four programs on the example configuration;
#               installs the build tools only
#   make test   build and run every test; installs the test tools too
#   make check  the release build's tests without the slow ones (valgrind,
#               the package builds, the model, the examples): the quick loop
#               while changing code (make test is what CI runs)
#   make bench  compare each program with the tool an operator would otherwise use
#   make deb    build the Debian package of the kit with dpkg-buildpackage into
#               $(BUILD)-deb/, without the tests and their tools
#   make deb ARCH=arm64
#               cross-build it for arm64 into $(BUILD)-arm64/, made by CMake
#               (dpkg-buildpackage -a arm64 would need the arm64 libraries
#               installed on this machine)
#   make model-check COUNT=20000 [SEED=n]
#               envwright against its model on random configurations; prints
#               the seed it drew, which SEED= replays
#   make format lay out the C++ sources as .clang-format says; make test
#               checks that they are
#   make fresh-check [SUITE=bookworm|trixie|forky]
#               the README's first commands and the package on a freshly
#               built Debian system of that release (default bookworm);
#               SUITE="bookworm trixie forky" checks each with one package

BUILD      ?= build
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
ARCH       ?= $(shell dpkg --print-architecture)
SUITE      ?= bookworm

.PHONY: all deps build test check demo bench fuzz model-check deb fresh-check format clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIT_BUILD_TESTS=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@scripts/run-tests $(BUILD)

# Leaves out what takes minutes rather than seconds: valgrind, the package
# builds, the model's thousands of runs and the examples' playbook and unit.
check: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300 -LE '^(memcheck|package|model|examples)$$'

# The programs and their manual pages only: the demo needs no test tools.
demo:
	@scripts/install-deps build
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIT_BUILD_TESTS=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@scripts/demo $(BUILD)

bench: build
	@bench/run $(BUILD)

fuzz: deps
	@scripts/fuzz $(FUZZ_SECONDS)

model-check: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target envwright
	@/usr/bin/python3 tests/envwright_model/run.py --program $(BUILD)/bin/envwright \
	  --count $(or $(COUNT),20000) $(if $(SEED),--seed $(SEED))

ifeq ($(ARCH),$(shell dpkg --print-architecture))
deb:
	@scripts/install-deps package
	@DEB_BUILD_OPTIONS="parallel=$(JOBS) $$DEB_BUILD_OPTIONS" packaging/build-package . $(BUILD)-deb
else ifeq ($(ARCH),arm64)
deb:
	@scripts/install-deps arm64
	@scripts/build-arm64 $(BUILD)-arm64 $(JOBS)
	@cmake --build $(BUILD)-arm64 -j $(JOBS) --target deb
else
deb:
	$(error make deb: ARCH=$(ARCH) is not supported; the kit cross-builds for arm64 only)
endif

format: deps
	@scripts/check-format --fix

fresh-check: deps
	@scripts/fresh-check $(SUITE)

clean:
	rm -rf build build-*
