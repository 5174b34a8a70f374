# Quick start: `make run` and `make test`. Both install what is missing first.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
export CCACHE_DIR ?= $(HOME)/.cache/tarvik-ccache
# Share cache hits between build folders.
export CCACHE_NOHASHDIR ?= true
export CCACHE_BASEDIR ?= $(CURDIR)

.PHONY: deps configure build test test-windows package run bench clean format

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR)

# GL tests need a real X server: the whole suite runs under a private Xvfb.
test: build
	@cd $(BUILD_DIR) && xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j2 --timeout 600 --repeat until-pass:2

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
