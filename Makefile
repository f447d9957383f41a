# The README's commands. Every target installs what it needs first.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# FluidSynth's OpenMP workers spin while idle; in a parallel test run that
# burns every core on synthesizers that only wait.
export OMP_NUM_THREADS ?= 1

.PHONY: deps run test test-asan test-tsan smoke smoke-asan bench fuzz clean

# The plain and the sanitizer build's configurations, shared by the targets
# that build them.
CONFIGURE_PLAIN = cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTORELLE_WERROR=ON \
  -DVANTORELLE_BENCH=ON $(CMAKE_FLAGS)
CONFIGURE_ASAN = cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DVANTORELLE_WERROR=ON -DVANTORELLE_SANITIZE=ON $(CMAKE_FLAGS)
ASAN_RUN = ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1

deps:
	@scripts/install-deps

# The program and the plug-in bundle (build/Vantorelle.vst3), built in the
# same folder as `make test`; ARGS go to the program ("make run ARGS=--help").
ARGS ?=
run: deps
	$(CONFIGURE_PLAIN)
	cmake --build build -j $(JOBS) --target vantorelle vantorelle-vst3
	build/app/vantorelle/vantorelle $(ARGS)

# The benchmarks are built here too (not run), so they never fall behind the code.
# Last, every tracked C++ file must be formatted with clang-format 14.
test: deps
	$(CONFIGURE_PLAIN)
	cmake --build build -j $(JOBS)
	cd build && ctest --output-on-failure -j $(JOBS)
	@scripts/check-format

test-asan: deps
	$(CONFIGURE_ASAN)
	cmake --build build-asan -j $(JOBS)
	cd build-asan && $(ASAN_RUN) ctest --output-on-failure -j $(JOBS)

# The program's command line and its acceptance smoke run end to end
# (scripts/smoke-check): the usage table, failure lines, two runs checked item
# by item and compared byte for byte.
smoke: deps
	$(CONFIGURE_PLAIN)
	cmake --build build -j $(JOBS) --target vantorelle
	scripts/smoke-check build/app/vantorelle/vantorelle

# The same check of the sanitizer build's program.
smoke-asan: deps
	$(CONFIGURE_ASAN)
	cmake --build build-asan -j $(JOBS) --target vantorelle
	$(ASAN_RUN) scripts/smoke-check build-asan/app/vantorelle/vantorelle

# The whole suite under ThreadSanitizer, not only the suites named *Threads:
# any test may reach code that other threads share. A window test takes up to
# 2 GiB there: no more tests at once than the memory holds that many.
TSAN_TEST_JOBS ?= $(shell awk -v jobs=$(JOBS) '/^MemTotal:/ { n = int($$2 / 2097152); \
  if (n < 1) n = 1; print (n < jobs ? n : jobs) }' /proc/meminfo)
test-tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
	  -DVANTORELLE_WERROR=ON -DVANTORELLE_TSAN=ON $(CMAKE_FLAGS)
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && ctest --output-on-failure -j $(TSAN_TEST_JOBS)

bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTORELLE_BENCH=ON $(CMAKE_FLAGS)
	cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bench/*-bench; do echo "== $$b"; $$b; done

# libFuzzer runs of every reader of outside bytes (fuzz/run): FUZZ_SECONDS
# each (default 60), FUZZ_TARGETS picks some ("make fuzz FUZZ_TARGETS='base64
# document'"). Needs clang 19, which it installs; not part of `make test`,
# whose replay tests feed the committed corpora to the same checks. New inputs
# go to build-fuzz/corpus/<target>, failures to build-fuzz/findings/<target>.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=
FUZZ_ALL = performance-file document chord-chart probe-reply bundle-identity instance-state \
  base64 window-state state-chunk
fuzz:
	@scripts/install-deps --fuzz
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTORELLE_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 $(CMAKE_FLAGS)
	cmake --build build-fuzz -j $(JOBS) --target $(addsuffix -fuzz,$(or $(FUZZ_TARGETS),$(FUZZ_ALL)))
	FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run $(or $(FUZZ_TARGETS),$(FUZZ_ALL))

clean:
	rm -rf build build-asan build-tsan build-bench build-fuzz
