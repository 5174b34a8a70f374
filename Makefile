# Quick start: `make run` and `make test`. Both install what is missing first.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
export CCACHE_DIR ?= $(HOME)/.cache/tarvik-ccache
# Share cache hits between build folders.
export CCACHE_NOHASHDIR ?= true
export CCACHE_BASEDIR ?= $(CURDIR)

.PHONY: deps configure build test test-sanitize monkey test-windows package run bench clean format

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR)

# GL tests need a real X server: the whole suite runs under a private Xvfb.
test: build
	@cd $(BUILD_DIR) && xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j2 --timeout 600 --repeat until-pass:2

# The whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer in its own folder;
# the first report stops the test that made it. Not part of `make test`: a second full build.
SANITIZE_DIR ?= build-sanitize
SANITIZE_ENV = ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_leaks=1:detect_stack_use_after_return=0 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitize/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$(CURDIR)/tests/sanitize/ubsan.supp
test-sanitize: export CCACHE_DIR = $(HOME)/.cache/tarvik-ccache-sanitize
test-sanitize: deps
	@cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZE_DIR)
	@cd $(SANITIZE_DIR) && $(SANITIZE_ENV) xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j2 --timeout 1800 --repeat until-pass:2

# Random keys, clicks and drags on the real program while the stand-in misbehaves; see
# tests/monkey/README.md. `make monkey MINUTES=30 SEED=7`; MONKEY_ARGS passes more options
# (`--allow-stall FUNCTION`, `--replay FILE`).
MINUTES ?= 10
SEED ?= $(shell date +%s)
MONKEY_ARGS ?=
monkey: build
	@python3 tests/monkey/monkey.py --build $(BUILD_DIR) --minutes $(MINUTES) --seed $(SEED) $(MONKEY_ARGS)

# The store's file layer built for Windows with MinGW-w64, its tests run under Wine (also part of test).
test-windows: deps
	@bash scripts/test-windows.sh $(BUILD_DIR)/windows-file-layer

# A Debian package of the player in $(BUILD_DIR): tarvik-player_<version>_amd64.deb.
package: configure
	@cmake --build $(BUILD_DIR) --target tarvik-player tarvik-inspect
	@cd $(BUILD_DIR) && cpack --config CPackConfig.cmake -G DEB >/dev/null && ls -1 "$$PWD"/*.deb

# Benchmarks build in Release and run on generated fixtures; every area has bench/<area>/run.sh.
bench: deps
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build-bench
	@xvfb-run -a -s "-screen 0 1920x1080x24" bash bench/run-all.sh build-bench

run: build
	@bash scripts/run-demo.sh $(BUILD_DIR)

format:
	@find src tests tools bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	@rm -rf $(BUILD_DIR)
