# Two entry points: `make run` starts the program, `make test` runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: setup build run test bench clean test-sanitize fuzz

setup:
	@bash scripts/setup.sh

# CI keeps line tables only: the package is stripped anyway, and full debug information is a
# fifth of the compile time.
build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $(if $(CI),-DVELMORA_WERROR=ON -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD)/bin/velmora $(ARGS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	@bash scripts/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD)

# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer, in its own folder,
# by clang with the fuzzer's coverage: the same build serves the fuzz targets, so CI compiles the
# program twice rather than three times. Line tables are debug information enough for the reports.
SANITIZE_BUILD ?= build-sanitize
SANITIZE_CONFIGURE = cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" -DVELMORA_SANITIZE=ON -DVELMORA_FUZZ=ON \
	  -DVELMORA_BENCH=OFF $(if $(CI),-DVELMORA_WERROR=ON)
# Any report fails the test that caused it; leaks inside third-party libraries are listed in
# scripts/lsan.supp.
SANITIZE_ENV = ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:check_initialization_order=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0
test-sanitize: setup
	$(SANITIZE_CONFIGURE)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && $(SANITIZE_ENV) QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Every fuzz target for FUZZ_SECONDS each, from the sanitizer build.
FUZZ_SECONDS ?= 60
fuzz: setup
	$(SANITIZE_CONFIGURE)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target fuzzers
	@bash scripts/fuzz.sh $(SANITIZE_BUILD) $(FUZZ_SECONDS)
.PHONY: package package-check

# The Debian package velmora_<version>_amd64.deb, in $(BUILD).
package: build
	cd $(BUILD) && cpack -G DEB

# Builds the package, checks it, installs it with apt, runs it from /usr/bin and removes it.
package-check: package
	@bash scripts/package-check.sh $(BUILD)
