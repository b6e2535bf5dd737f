#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz and runs each for a number of
# seconds, its corpus seeded from the test fixtures. Not part of CI.
#
#   bash scripts/fuzz.sh [-j PARALLEL] SECONDS [TARGET ...]
#
# TARGET is a name without "fuzz_" (expr, gcode_line, program, tooltable,
# coordsys, params, settings, language, cobs, codepage); all of them when none
# is given. PARALLEL targets run at once (default 1). Each target keeps its
# corpus in build/fuzz/corpus/<target> (it grows from run to run) and writes
# inputs that fail to build/fuzz/artifacts/<target>/; its output goes to
# build/fuzz/logs/<target>.log. A failing input is replayed with
#   build/fuzz/tests/fuzz/fuzz_<target> <input file>
#
# The fuzz build needs clang with its runtime libraries, Debian packages
# clang and libclang-rt-14-dev (installed here when missing), besides the
# packages of scripts/install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

PARALLEL=1
if [ "${1:-}" = "-j" ]; then
  PARALLEL=$2
  shift 2
fi
SECONDS_EACH=${1:?usage: scripts/fuzz.sh [-j PARALLEL] SECONDS [TARGET ...]}
shift
ALL_TARGETS=(expr gcode_line program tooltable coordsys params settings language cobs codepage)
TARGETS=("$@")
if [ ${#TARGETS[@]} -eq 0 ]; then TARGETS=("${ALL_TARGETS[@]}"); fi

FUZZ_PACKAGES=(clang libclang-rt-14-dev)
missing=()
for p in "${FUZZ_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

BUILD_DIR=${BUILD_DIR:-build/fuzz}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DBREV_TESTS=ON -DBREV_FUZZ=ON -DBREV_SANITIZE=OFF -DBREV_TSAN=OFF -DBREV_BENCH=OFF >/dev/null
build_targets=()
for t in "${TARGETS[@]}"; do build_targets+=("fuzz_$t"); done
cmake --build "$BUILD_DIR" -j "${BUILD_JOBS:-4}" --target "${build_targets[@]}"

# Seeds from the fixtures: whole files for the file readers, single lines of
# the programs for the line reader.
seed() {
  local target=$1
  local dir="$BUILD_DIR/corpus/$target"
  mkdir -p "$dir"
  case $target in
    expr)
      printf '%s' '1+2*3' >"$dir/seed-1"
      printf '%s' 'sin(x)^2 + cos(y)^2' >"$dir/seed-2"
      printf '%s' 'max(1, min(2, 3)) / (x - 1.5)' >"$dir/seed-3"
      printf '%s' 'atan2(y, x) * 180 / pi' >"$dir/seed-4"
      ;;
    gcode_line)
      local n=0
      while IFS= read -r file; do
        while IFS= read -r line; do
          n=$((n + 1))
          printf '%s' "$line" >"$dir/seed-$n"
        done <"$file"
      done < <(find tests/interp/data -name '*.nc' -o -name '*.ngc' | sort)
      ;;
    program)
      find tests/interp/data tests/script -name '*.nc' -o -name '*.ngc' | while IFS= read -r f; do
        cp "$f" "$dir/seed-$(basename "$f")"
      done
      ;;
    tooltable) cp tests/interp/data/state/ToolTable.txt "$dir/seed-ToolTable.txt" ;;
    coordsys) cp tests/interp/data/state/CoordinateSystem.txt "$dir/seed-CoordinateSystem.txt" ;;
    params) cp tests/interp/data/state/Parameters.txt "$dir/seed-Parameters.txt" ;;
    settings)
      find tests/settings/data -name '*.settings' | while IFS= read -r f; do
        cp "$f" "$dir/seed-$(basename "$f")"
      done
      ;;
    language)
      find tests/settings/data -name '*.txt' -o -name '*.lng' | while IFS= read -r f; do
        cp "$f" "$dir/seed-$(basename "$f")"
      done
      ;;
    cobs)
      printf '\x11\x22\x00\x33' >"$dir/seed-1"
      printf '%.0s\x05\x00\xff' $(seq 200) >"$dir/seed-2"
      ;;
    codepage)
      find tests/settings/data/bytes tests/settings/data/lang -type f | while IFS= read -r f; do
        cp "$f" "$dir/seed-$(basename "$f")"
      done
      ;;
  esac
}

run() {
  local target=$1
  local artifacts="$BUILD_DIR/artifacts/$target"
  mkdir -p "$artifacts" "$BUILD_DIR/logs"
  seed "$target"
  echo "fuzz_$target: $SECONDS_EACH s"
  "$BUILD_DIR/tests/fuzz/fuzz_$target" "$BUILD_DIR/corpus/$target" \
    -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 \
    >"$BUILD_DIR/logs/$target.log" 2>&1 || true
  if ls "$artifacts"/* >/dev/null 2>&1; then
    echo "fuzz_$target: FOUND $(ls "$artifacts" | wc -l) failing input(s) in $artifacts"
  else
    echo "fuzz_$target: nothing found ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$BUILD_DIR/logs/$target.log" || true))"
  fi
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
running=0
for t in "${TARGETS[@]}"; do
  run "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$PARALLEL" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait
