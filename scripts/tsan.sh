#!/usr/bin/env bash
# Installs the dependencies, configures build/tsan with ThreadSanitizer,
# builds and runs every test that needs no display (the GUI suites, labelled
# "gui", are left out). Any report fails the run. Not part of CI.
#
#   bash scripts/tsan.sh [CTEST ARGUMENTS ...]     e.g. -R interp, --repeat until-fail:3
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build/tsan}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DBREV_TESTS=ON -DBREV_TSAN=ON -DBREV_SANITIZE=OFF
cmake --build "$BUILD_DIR"
cd "$BUILD_DIR"
ctest --output-on-failure -j "$(nproc)" -LE gui "$@"
