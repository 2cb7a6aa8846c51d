# Every target installs what is missing first, then configures and builds.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
TEST_ENV = ALSOFT_DRIVERS=null
XVFB = xvfb-run -a -s "-screen 0 1280x1024x24"
CTEST_FLAGS ?= --output-on-failure -j $(JOBS)

.PHONY: all deps build run test test-asan test-tsan bench install package clean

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

run: build
	build/bin/larkspin-lua examples/demo/engine.lua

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

PREFIX ?= /usr/local
install: build
	cmake --install build --prefix $(PREFIX)

package: build
	cd build && cpack -G DEB

clean:
	rm -rf build build-asan build-tsan
