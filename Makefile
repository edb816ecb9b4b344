# Two commands set up a fresh machine: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: deps configure build run test test-asan bench fuzz format clean

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/Zelvora

# ALSO_BUILD names targets no test needs (CI gives the benchmarks) to build beside the tests, at the
# lowest priority: the tests spend much of their time waiting on servers, windows and timers, and the
# build takes the cores they leave. Its output goes to $(BUILD)/also-build.log, shown if it fails.
test: build
	@cd $(BUILD) && also=; \
	if [ -n "$(ALSO_BUILD)" ]; then \
		nice -n 19 cmake --build . -j $(JOBS) --target $(ALSO_BUILD) > also-build.log 2>&1 & also=$$!; \
	fi; \
	QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 300; rc=$$?; \
	also_rc=0; if [ -n "$$also" ]; then wait $$also || also_rc=$$?; fi; \
	if [ $$also_rc -ne 0 ]; then cat also-build.log; echo "building $(ALSO_BUILD) failed"; fi; \
	if [ $$rc -ne 0 ]; then bash $(CURDIR)/scripts/show-failed-tests.sh .; exit 8; fi; \
	if [ $$also_rc -ne 0 ]; then exit 9; fi

# Every test again, with the whole program built under AddressSanitizer and UndefinedBehaviorSanitizer
# in a folder of its own; docs/testing.md says how to read what they report.
ASAN_BUILD ?= build-asan
# intercept_tls_get_addr=0: with this glibc the leak checker's own record of dynamic TLS blocks can
# hold a made-up block (seen after the image plugins load), and its scan at exit then dies with
# "Tracer caught signal 11"; without the record those blocks are left out of the scan, which could
# only hide a leak held from TLS alone.
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:intercept_tls_get_addr=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$(CURDIR)/tests/sanitizers/ubsan.supp \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp:print_suppressions=0

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVORA_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@bash scripts/run-benchmarks.sh $(BUILD)/bench

# Every fuzz target under libFuzzer with ASan and UBSan for FUZZ_SECONDS each (clang, build-fuzz/).
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz:
	@bash scripts/install-deps.sh fuzz
	@test -f $(FUZZ_BUILD)/build.ninja || cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_COMPILER=clang++ -DZELVORA_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/fuzz.sh $(FUZZ_BUILD)

format:
	find app host tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD)
