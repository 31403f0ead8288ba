# Glimmerbook: `make run` builds and starts the program, `make test` builds and runs every test.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test test-sanitize fuzz bench format clean package

all: build

deps:
	./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/glimmerbook

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The logic tests built with AddressSanitizer and UndefinedBehaviorSanitizer in their own
# folder; any sanitizer report fails the test that caused it.
SANITIZE_DIR ?= build-sanitize
SANITIZE_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
test-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE_FLAGS)"
	cmake --build $(SANITIZE_DIR) -j $(JOBS) --target glim_unit_tests
	cd $(SANITIZE_DIR) && QT_QPA_PLATFORM=offscreen \
		ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=0 \
		UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		ctest -L unit --output-on-failure -j $(JOBS)

# Fuzz targets (clang-14 + libFuzzer, their own build folder, listed in fuzz/CMakeLists.txt):
# builds them, makes the seed corpora and runs each for FUZZ_SECONDS (FUZZ_TARGETS, when set,
# names the ones to run); findings land in $(FUZZ_DIR)/findings, which must stay empty: the
# run fails while it holds any (delete a finding once its fault is mended). The compiler cache
# is used when installed.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=
FUZZ_LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fuzz: deps
	cmake -S fuzz -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 $(FUZZ_LAUNCHER)
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	./fuzz/make-seeds.sh $(FUZZ_DIR)/seeds
	./fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# The Debian package glimmerbook_VERSION_ARCH.deb in the build folder (cmake/Package.cmake).
package: build
	cd $(BUILD_DIR) && cpack -G DEB

bench: build
	./scripts/bench.sh $(BUILD_DIR)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR)
