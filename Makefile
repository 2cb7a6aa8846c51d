# Every target installs what is missing first, then configures and builds.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
TEST_ENV = ALSOFT_DRIVERS=null
XVFB = xvfb-run -a -s "-screen 0 1280x1024x24"
CTEST_FLAGS ?= --output-on-failure -j $(JOBS)

.PHONY: all deps build run test test-asan test-tsan bench fuzz soak install package clean

all: build

deps:
	@scripts/install-deps

# $(1): build folder, $(2): extra CMake flags
define configure_and_build
	cmake -S . -B $(1) $(2) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(1) -j $(JOBS)
endef

build: deps
	$(call configure_and_build,build,-DCMAKE_BUILD_TYPE=RelWithDebInfo)

# Plays the demo bundle; without a display, for five seconds under Xvfb with a screenshot.
RUN_SHOT = build/run-screenshot.png
run: build
	@if [ ! -d build/demo/Demo.app ]; then \
		build/bin/larkspin-lua examples/demo/engine.lua; \
	elif [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
		build/bin/larkspin-player; \
	else \
		$(XVFB) build/bin/larkspin-player --quit-after 5 --screenshot $(RUN_SHOT) && \
		echo "No display: ran the demo under Xvfb for 5 s; its last frame is in $(RUN_SHOT)"; \
	fi

test: build
	cd build && $(TEST_ENV) $(XVFB) ctest $(CTEST_FLAGS)

test-asan: deps
	$(call configure_and_build,build-asan,-DCMAKE_BUILD_TYPE=Debug -DLK_SANITIZE=address)
	cd build-asan && $(TEST_ENV) ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp $(XVFB) ctest $(CTEST_FLAGS)

test-tsan: deps
	$(call configure_and_build,build-tsan,-DCMAKE_BUILD_TYPE=RelWithDebInfo -DLK_SANITIZE=thread)
	cd build-tsan && $(TEST_ENV) TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/tsan.supp" $(XVFB) ctest $(CTEST_FLAGS)

bench: build
	@for b in build/bin/bench_*; do echo "== $$b"; $(TEST_ENV) $(XVFB) $$b || exit 1; done

# Builds every fuzz/*.cpp with clang and runs each for FUZZ_SECONDS on a copy of its
# seed corpus (tests/fixtures/fuzz/<name>/); findings land in build-fuzz/findings/.
FUZZ_SECONDS ?= 30
# Targets that write files (extraction, the save file) run far faster in memory.
FUZZ_TMPDIR ?= $(if $(wildcard /dev/shm),/dev/shm,/tmp)
fuzz: deps
	cmake -S . -B build-fuzz -DLK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS) >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target lk_fuzzers
	@set -e; for f in build-fuzz/bin/fuzz_*; do \
	  name=$${f##*/fuzz_}; corpus=$(CURDIR)/build-fuzz/corpus/$$name; \
	  rm -rf $$corpus; mkdir -p $$corpus build-fuzz/findings/$$name; \
	  if [ -d tests/fixtures/fuzz/$$name ]; then cp -r tests/fixtures/fuzz/$$name/. $$corpus/; fi; \
	  echo "== $$name ($(FUZZ_SECONDS) s)"; \
	  $(TEST_ENV) TMPDIR=$(FUZZ_TMPDIR) $$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(CURDIR)/build-fuzz/findings/$$name/ $$corpus; \
	done

# The demo plays itself for SOAK_SECONDS (CI: make soak SOAK_SECONDS=180).
SOAK_SECONDS ?= 600
soak: build
	$(TEST_ENV) $(XVFB) examples/demo/tools/soak.sh $(SOAK_SECONDS) build

PREFIX ?= /usr/local
install: build
	cmake --install build --prefix $(PREFIX)

package: build
	cd build && cpack -G DEB

clean:
	rm -rf build build-asan build-tsan build-fuzz
