#!/usr/bin/env bash
# Installs the dependencies, builds the program optimised (no sanitizers) in
# build/run and starts it with the given arguments. A new profile runs on the
# simulated controller. CMAKE_BUILD_PARALLEL_LEVEL=N holds the build to N jobs.
#   scripts/run.sh [ARGS]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build/run}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DBREV_TESTS=OFF -DBREV_SANITIZE=OFF -DBREV_TSAN=OFF -DBREV_BENCH=OFF -DBREV_FUZZ=OFF >/dev/null
cmake --build "$BUILD_DIR" --target brevantic_launcher
exec "$BUILD_DIR/brevantic" "$@"
