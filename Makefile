# Glimmerbook: `make run` builds and starts the program, `make test` builds and runs every test.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
# The compiler cache, when installed, serves every build folder below (the sanitizer and fuzz
# builds compile the same sources again). Paths are hashed relative to the checkout, so another
# clone of the repository on the same machine finds the same entries.
LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: all deps configure build run test test-sanitize test-tsan fuzz bench format clean package

all: build

deps:
	./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(LAUNCHER)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/glimmerbook

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Every test (logic and windows) built with AddressSanitizer and UndefinedBehaviorSanitizer in
# their own folder; any sanitizer report fails the test that caused it. Leaks inside the system's
# own libraries (fontconfig, the X and GL stacks of the offscreen platform) are suppressed in
# scripts/lsan.supp; our own are not.
SANITIZE_DIR ?= build-sanitize
SANITIZE_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
test-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LAUNCHER) \
		-DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE_FLAGS)"
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && QT_QPA_PLATFORM=offscreen \
		ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=0 \
		LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
		UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		ctest -L 'unit|widget' --output-on-failure -j $(JOBS)

# The tests whose code runs on more than one thread (the job runner, the ordered pool behind
# the catalogue builder and the resizer, the FTP worker, the download's copy, the album page's
# fill, sync and pictures) built with ThreadSanitizer in their own folder; any data race or
# lock-order report fails the test. The system's Qt is not built with the checker: its atomics
# and futex locks are invisible to it, so what Qt's own code does is not checked
# (ignore_noninstrumented_modules); all of ours is, and work handed to a Qt pool goes through
# startPooled / runPooledThen, whose hand-overs the checker sees. Tests start helper processes
# (the FTP server, unprivileged runs) after threads exist: die_after_fork=0 lets them.
TSAN_DIR ?= build-tsan
TSAN_FLAGS = -fsanitize=thread -fno-omit-frame-pointer
TSAN_TESTS = tst_jobrunner tst_resizeimages tst_cataloguebuilder tst_ftpsession tst_ftpwindows tst_pause tst_jobquestions \
	tst_mediadownload tst_safefile tst_printflow tst_taskflows tst_resizejob tst_publishflow \
	tst_pagemodel tst_albumsync tst_frmchildmain tst_albumflow tst_appflow tst_viewerprefetch tst_viewerflow
test-tsan: deps
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LAUNCHER) \
		-DCMAKE_CXX_FLAGS="$(TSAN_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(TSAN_FLAGS)"
	cmake --build $(TSAN_DIR) -j $(JOBS) --target $(TSAN_TESTS)
	cd $(TSAN_DIR) && QT_QPA_PLATFORM=offscreen \
		TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:die_after_fork=0 \
		ctest -R '^($(subst $(eval) ,|,$(TSAN_TESTS)))$$' --output-on-failure -j $(JOBS)

# Fuzz targets (clang-14 + libFuzzer, their own build folder, listed in fuzz/CMakeLists.txt):
# builds them, makes the seed corpora and runs each for FUZZ_SECONDS (FUZZ_TARGETS, when set,
# names the ones to run); findings land in $(FUZZ_DIR)/findings, which must stay empty: the
# run fails while it holds any (delete a finding once its fault is mended).
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=
fuzz: deps
	cmake -S fuzz -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 $(LAUNCHER)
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
