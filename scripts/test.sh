#!/usr/bin/env bash
# Installs the dependencies, configures, builds and runs every test, then
# builds the Release configuration of what a user runs or links.
# The test build uses AddressSanitizer and UndefinedBehaviorSanitizer; any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build/test}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
# Paths inside the checkout are hashed relative to it, so a clone in another
# folder reuses what an earlier build compiled.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DBREV_TESTS=ON -DBREV_SANITIZE=ON -DBREV_BENCH=ON
cmake --build "$BUILD_DIR"
# Each suite runs once: a test that fails now and then is a fault to find.
(cd "$BUILD_DIR" && ctest --output-on-failure -j "$(nproc)")

# The optimised build of what a user runs or links (the library, the launcher,
# the tools, the benchmarks and the host that loads the library from outside;
# target user_build), without sanitizers: code that only breaks there (an
# optimiser warning, a symbol the sanitizer build keeps) shows here. The test
# programs are not built again.
RELEASE_DIR=${RELEASE_DIR:-build/release}
cmake -S . -B "$RELEASE_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREV_TESTS=ON -DBREV_BENCH=ON -DBREV_SANITIZE=OFF -DBREV_TSAN=OFF
cmake --build "$RELEASE_DIR" --target user_build
