# Thin wrapper over CMake. `make demo` builds the two programs and runs the client against the
# local service, `make test` installs what it needs, builds and runs every test, `make install`
# installs the programs, their manual pages and shell completion under PREFIX (DESTDIR is
# honoured), `make uninstall` removes them again, `make package` builds the Debian packages in
# the build directory.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
# `make fuzz FUZZ_RUNS=10000000` runs each target that many times instead (FUZZ_SECONDS
# still caps each run); FUZZ_SANITIZERS=undefined leaves the address sanitizer out.
FUZZ_RUNS ?=
FUZZ_SANITIZERS ?= address,undefined
JOBS ?= 2
PREFIX ?= /usr/local
# Where `make install` writes down what it put in place, for `make uninstall`.
INSTALL_RECORD ?= $(BUILD)/install-record
# Paths reach the recipes through the environment, so spaces or shell syntax in them stay
# part of the path.
export BUILD ASAN_BUILD FUZZ_BUILD PREFIX INSTALL_RECORD
# CI builds treat warnings as errors.
CMAKE_ARGS ?= $(if $(filter true,$(CI)),-DCUMULANE_WERROR=ON,)

.PHONY: deps configure build demo test test-asan bench bench-build format-check fuzz-build fuzz fuzz-smoke clean install uninstall package

deps:
	@scripts/install-deps

# A new build directory uses Ninja, which overlaps the targets' compiles better than make
# does; one made before keeps its generator.
configure: deps
	@if [ -f "$$BUILD/CMakeCache.txt" ]; then generator=; else generator="-G Ninja"; fi; \
	  cmake -S . -B "$$BUILD" $$generator -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build "$$BUILD" -j$(JOBS)

# Stripped, and written down in INSTALL_RECORD.
install: build
	@scripts/install "$$BUILD" "$$PREFIX" "$$INSTALL_RECORD"

# Removes what the last `make install` put in place, and the directories it created.
uninstall:
	@scripts/uninstall "$$INSTALL_RECORD"

package: build
	@cd "$$BUILD" && cpack -G DEB

# The demo runs the two programs, so it builds those alone; `make test` builds the rest.
demo: configure
	@cmake --build "$$BUILD" -j$(JOBS) --target cumulane-submit cumulane-service
	@scripts/demo "$$BUILD"

test: build
	@cd "$$BUILD" && ctest -j$(JOBS) --output-on-failure

test-asan: deps
	@cmake -S . -B "$$ASAN_BUILD" -DCMAKE_BUILD_TYPE=Debug -DCUMULANE_SANITIZE=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build "$$ASAN_BUILD" -j$(JOBS)
	@cd "$$ASAN_BUILD" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest -j$(JOBS) --output-on-failure

# The sources as clang-format writes them; CI fails on any difference.
format-check: deps
	@clang-format --dry-run -Werror $$(git ls-files '*.cpp' '*.h')

bench: build
	@bench/run "$$BUILD"

# The build's own figures: a clean build of a fresh clone and the rebuild after one engine's
# records change, without ccache (see bench/README.md).
bench-build: deps
	@bench/build-time $(JOBS)

# The libFuzzer targets, built with clang into $(FUZZ_BUILD). `make fuzz` runs each for
# FUZZ_SECONDS, `make fuzz-smoke` (CI) for 20 s; both start from a copy of the seed corpus in
# $(FUZZ_BUILD), so what they find lands there, never in the seeds.
fuzz-build:
	@scripts/install-deps fuzz
	@CXX=clang++-19 cmake -S . -B "$$FUZZ_BUILD" -DCUMULANE_FUZZ=ON \
	  -DCUMULANE_FUZZ_SANITIZERS="$(FUZZ_SANITIZERS)" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build "$$FUZZ_BUILD" -j$(JOBS)

fuzz: fuzz-build
	@scripts/fuzz-run "$$FUZZ_BUILD" $(FUZZ_SECONDS) $(FUZZ_RUNS)

fuzz-smoke: fuzz-build
	@scripts/fuzz-run "$$FUZZ_BUILD" 20

clean:
	rm -rf "$$BUILD" "$$ASAN_BUILD" "$$FUZZ_BUILD"
