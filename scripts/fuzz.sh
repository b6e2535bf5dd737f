#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz and runs each for a number of
# seconds, its corpus seeded from the test fixtures. Not part of CI.
#
#   bash scripts/fuzz.sh [-j PARALLEL] SECONDS [TARGET ...]
#
# TARGET is a name without "fuzz_", one of tests/fuzz/fuzz_*.cpp; all of them
# when none is given. PARALLEL targets run at once (default 1). Each target keeps its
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
mapfile -t ALL_TARGETS < <(find tests/fuzz -maxdepth 1 -name 'fuzz_*.cpp' -printf '%f\n' | sed 's/^fuzz_//; s/\.cpp$//' | sort)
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

# Bytes from hexadecimal pairs ("aa 01 ff"); zN stands for N zero bytes.
hexbytes() {
  local b
  for b in "$@"; do
    case $b in
      z*) head -c "${b#z}" /dev/zero ;;
      *) printf "\\x$b" ;;
    esac
  done
}

# Seeds from the fixtures: whole files for the file readers, single lines of
# the programs for the line reader; for the controller's readers valid
# replies, status blocks and devices in the input layouts that the targets
# describe at their top.
# Seeds of a target whose first byte holds the options: the files matching
# PATTERN in FOLDER, each behind a byte of its own.
seed_with_options() {
  local dir=$1 folder=$2 pattern=$3 k=0
  find "$folder" -name "$pattern" | sort | while IFS= read -r f; do
    k=$((k + 1))
    { printf "\\x$(printf '%02x' $((k * 37 % 256)))"; cat "$f"; } >"$dir/seed-$(basename "$f")"
  done
}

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
    workshop) cp tests/workshop/data/workshop.txt "$dir/seed-workshop.txt" ;;
    csv)
      find tests/import/data/csv -name '*.csv' | while IFS= read -r f; do
        cp "$f" "$dir/seed-$(basename "$f")"
      done
      ;;
    gerber)
      find tests/import/data/gerber -type f | while IFS= read -r f; do
        cp "$f" "$dir/seed-$(basename "$f")"
      done
      # the smaller example layers of the Gerber viewer package
      find /usr/share/doc/gerbv/examples -type f -size -64k \( -iname '*.gbx' -o -iname '*.gbr' -o -iname '*.grb' \
        -o -iname '*.gtl' -o -iname '*.gbl' -o -iname '*.gp1' \) 2>/dev/null | while IFS= read -r f; do
        cp "$f" "$dir/seed-gerbv-$(basename "$(dirname "$f")")-$(basename "$f")"
      done
      ;;
    gerber_generate)
      # The first byte holds the options (see the target); each file once
      # with all layers and once with pads and centre lines only.
      { find tests/import/data/gerber -type f; find /usr/share/doc/gerbv/examples -type f -size -64k \( -iname '*.gbx' \
        -o -iname '*.gbr' -o -iname '*.gtl' \) 2>/dev/null; } | sort | while IFS= read -r f; do
        { printf '\xff'; cat "$f"; } >"$dir/seed-all-$(basename "$(dirname "$f")")-$(basename "$f")"
        { printf '\x03'; cat "$f"; } >"$dir/seed-pads-$(basename "$(dirname "$f")")-$(basename "$f")"
      done
      ;;
    drill)
      # The first byte holds the options (see the target).
      { find tests/import/data/drill -name '*.drl'; find /usr/share/doc/gerbv/examples \( -name '*.TXT' -o -name '*.cnc' -o -name '*.ncd' -o -name '*.exc' \) 2>/dev/null; } | sort | while IFS= read -r f; do
        { printf '\x00'; cat "$f"; } >"$dir/seed-$(basename "$f")"
      done
      ;;
    paths) seed_with_options "$dir" tests/import/data/paths '*.paths' ;;
    dxf) seed_with_options "$dir" tests/import/data/dxf '*.dxf' ;;
    hpgl)
      printf '\x10IN;SP1;PU0,0;PD400,0,400,400;PU1000,1000;CI400;PA0,0;AA0,0,90;PM0;PD40,40;PM2;FP;' >"$dir/seed-1"
      printf '\x81IN;IP0,0,4000,4000;SC0,100,0,100;RO90;PR10,10,10;RA200,200;LBtext;SP2;PD;PU;' >"$dir/seed-2"
      for f in arcs.hp ci.hp; do
        if [ -f "/usr/share/doc/hp2xx/hp-tests/$f" ]; then
          { printf '\x00'; cat "/usr/share/doc/hp2xx/hp-tests/$f"; } >"$dir/seed-$f"
        fi
      done
      ;;
    import_script) cp tests/import/data/scripts/hooks.js "$dir/seed-hooks.js" ;;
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
    keys)
      printf 'View/Top View=268435646\r\nMachine/Emergency Stop=27\nJog Axis X-=8858370129/""/1001\n' >"$dir/seed-1"
      printf 'Machine/Start=0/"a=b/c"/108\nMachine/Stop=5/\x27go\x27\n' >"$dir/seed-2"
      ;;
    user_script)
      find tests/machinecmds/data/userscripts -name '*.gcode' | while IFS= read -r f; do
        cp "$f" "$dir/seed-$(basename "$f")"
      done
      printf ';x\r\n\r\n(NAME,"Drill, deep", 1x)\r(name,Last)))\nG0 X1\n' >"$dir/seed-1"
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
    device_reply)
      # Setup 02 (USB) or 03 (TCP), device kind 6; replies tagged 0d (the
      # request's sequence, a right checksum, padded); commands 80 + n.
      local status="0d 0a aa 01 00 00 01 00 00 00 7f 00"
      local info="0d 14 aa 01 00 00 00 00 00 00 06 00 00 00 d2 04 00 00 61 14 34 01"
      local config="0d 0c aa 01 00 00 02 00 00 00 e0 1c 03 00"
      local moved="0d 0a aa 20 00 00 00 00 00 00 7e 00"
      # The extended block answers the second request: on TCP its sequence
      # is one more than the command's first (tag 0f).
      local probe="38 aa 01 00 00 03 00 00 00 00 00 00 00 a1 86 01 00 24 00 04 00"
      for i in 1 2 3 4 5 6 7 8 9; do probe="$probe e8 03 00 00"; done
      local tail="5c 45 01 01 00 00 00 00 00"
      for setup in 02 03; do
        hexbytes "$setup" $status 80 00 >"$dir/seed-status-$setup"
        local second=0d
        if [ "$setup" = 03 ]; then second=0f; fi
        hexbytes "$setup" 0d 0a aa 01 00 00 01 01 00 00 7f 00 "$second" $probe 80 00 >"$dir/seed-probe-$setup"
        hexbytes "$setup" $config 82 00 $moved 86 00 $status 84 00 >"$dir/seed-configured-$setup"
        hexbytes "$setup" 0d 08 cc 01 00 00 01 00 00 00 $status 80 00 0d 08 ce 01 00 00 00 00 00 00 81 00 \
          >"$dir/seed-repeat-$setup"
        hexbytes "$setup" $info 81 00 >"$dir/seed-info-$setup"
      done
      { hexbytes 02 $info $status 8a 19; printf '%s' 0003009.00001234; hexbytes $tail; } >"$dir/seed-open"
      { hexbytes 02 0d 4c aa 01 00 00 ff 00 00 00 06 00 00 00 d2 04 00 00 61 14 34 01 z52 61 14 34 01 \
          $status 8b 19; printf '%s' 9003009.00001234; hexbytes $tail; } >"$dir/seed-bootloader"
      ;;
    handover)
      # Hand-over messages ("BRV1", the byte count, the command line) and
      # bare command lines.
      { printf 'BRV1'; hexbytes 0d 00 00 00; printf '%s' '/tmp/part.nc'; printf '\n'; } >"$dir/seed-file"
      { printf 'BRV1'; hexbytes 10 00 00 00; printf '%s' 'X.SETTINGS start'; } >"$dir/seed-settings"
      printf '%s' '"/a b/part one.nc"' >"$dir/seed-quoted"
      printf '%s' 'hide' >"$dir/seed-hide"
      ;;
    textcmd)
      # Words, queries and the prefixed commands with their arguments.
      local n=0
      for t in isestop posmachinex limit9 joga2 line 'param 100' 'param 100=2.5' 'param _x=1e999' \
        'param a=b=c' 'gcode a||b' 'open "x y.nc"' 'mdi /alias' 'mdi G0 X5' 'estop ' Profile \
        'gcode G0 X1 (café)' 'open "/tmp/pièce.nc"'; do
        n=$((n + 1))
        printf '%s' "$t" >"$dir/seed-$n"
      done
      ;;
    status_block)
      # 8 bytes of surroundings (job state, waiting block, engine control,
      # pending event, kinematics, torch axis, buffer size, steps per unit,
      # slots), the status block, the extended block when one is waiting.
      hexbytes 03 00 7c 55 80 00 00 00 7f 00 00 00 05 00 00 00 00 00 00 00 e8 03 00 00 d0 07 00 00 z184 \
        >"$dir/seed-running"
      { hexbytes 0b 00 7c 55 80 00 00 00 7f 00 00 00 05 00 00 00 03 00 00 00 z192 \
          00 00 00 00 a1 86 01 00 24 00 04 00
        for i in 1 2 3 4 5 6 7 8 9; do hexbytes e8 03 00 00; done
        hexbytes z156; } >"$dir/seed-probe"
      hexbytes 73 14 40 46 80 00 00 00 00 00 00 00 ff ff ff ff 01 00 00 00 z56 10 27 00 00 z132 \
        03 30 00 00 00 00 00 00 00 00 00 00 z192 >"$dir/seed-stop-then-clear"
      ;;
    discovery)
      # Records: a datagram (tag 1c: padded, the cycle's sequence, a right
      # checksum), a new cycle (01), a USB device (02), a PoKeys reply (37).
      local reply="aa 01 00 00 ff 00 00 00 06 00 00 00 d2 04 00 00 61 14 34 01 01 10 11 12 13 14 15 00
        0a 00 00 09 ff ff ff 00 88 13 00 00"
      local other="aa 01 00 00 ff 00 00 00 07 00 00 00 2e 16 00 00 61 14 34 01 00 20 21 22 23 24 25 00
        0a 00 00 0a ff ff ff 00 88 13 00 00"
      hexbytes 1c 28 $reply 1c 28 $other 01 01 05 1c 28 $reply 01 01 ff >"$dir/seed-net"
      { hexbytes 02 49; printf '%s' 'Maker\ECtl\E0003009.00001234\E'
        hexbytes 1a 03 1b 04 06 86 00 cf 86 52 z16 00 04 04 01 03 02 01 01 01 01 01 01 01 01 01 00 00; } \
        >"$dir/seed-usb"
      { hexbytes 02 35; printf '%s' 'PoLabs\EPoKeys57CNC\EPK57.1234\E'
        hexbytes 04 03 00 00 00 04 04 01 03 02 01 01 01 01 01 01 01 01 01 00 01
        hexbytes 37 13 aa 00 00 00 12 03 00 00 50 4b 45 78 d2 04 00 00 00 00 20; } >"$dir/seed-pokeys"
      ;;
    firmware)
      # Setup (serial text 2: a second-generation boot loader; 0 the first
      # generation's), four section sizes, then replies (tag 0d: the
      # request's sequence, a right checksum, padded) and the device's
      # changes (81, 82: it comes back running, in its boot loader), through
      # a whole update that succeeds.
      local ok="0d 08 aa 00 00 00 00 00 00 00"
      local info="0d 4c aa 01 00 00 ff 00 00 00 06 00 00 00 d2 04 00 00 61 14 34 01 z52 61 14 34 01"
      local status="0d 0a aa 01 00 00 01 00 00 00 7f 00"
      local identity="0d d1 aa 00 00 00 00 00 00 00 d2 04 00 00 61 14 34 01 00 00 00 00 06 00 00 00 z184 80"
      local ack="0d d1 aa 00 00 00 00 00 00 00 z200 80"
      local words="d2 04 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00"
      local second="$info $status $ok $identity"
      local back="81 00 $ok $info $status $ok"
      hexbytes 02 01 01 00 00 $second $ack $ack $back >"$dir/seed-v2"
      hexbytes 00 01 00 00 00 0d 10 aa 00 00 00 00 00 00 00 d2 04 00 00 01 00 00 00 $ok \
        0d 1c aa 00 00 00 00 00 00 00 $words 0d 7f aa 00 00 00 00 00 00 00 $words z98 80 \
        82 00 0d 7f aa 00 00 00 00 00 00 00 z118 c0 $second $ack $back >"$dir/seed-v1"
      ;;
    udp_link)
      # A status reply from the controller with the request's sequence and a
      # right checksum (tag 0d), one from the stranger first (4d), a late one
      # (0f: one more), then the status request (80).
      local status="aa 01 00 00 01 00 00 00 7f 00"
      hexbytes 0d 0a $status 80 00 >"$dir/seed-reply"
      hexbytes 4d 0a $status 0d 0a $status 80 00 >"$dir/seed-stranger"
      hexbytes 0e 0a $status 0f 0a $status 0d 0a $status 80 00 81 00 >"$dir/seed-out-of-order"
      ;;
    picture)
      # A 2 x 2 PNG, an 8 x 8 progressive JPEG and a 1 x 1 GIF, each as it is
      # (00) and declaring 40000 x 40000 (01 40 9c 00 00 40 9c 00 00).
      local png="89 50 4e 47 0d 0a 1a 0a 00 00 00 0d 49 48 44 52 00 00 00 02 00 00 00 02 08 06 00 00 00 72 b6 0d
        24 00 00 00 01 73 52 47 42 00 ae ce 1c e9 00 00 00 19 49 44 41 54 08 99 05 c1 01 0d 00 00 0c c3
        20 96 dc bf e5 1e 44 d2 4d 62 0f 3f 00 06 01 93 28 05 5e 00 00 00 00 49 45 4e 44 ae 42 60 82"
      local jpeg="ff d8 ff e0 00 10 4a 46 49 46 00 01 01 00 00 01 00 01 00 00 ff db 00 43 00 10 0b 0c 0e 0c 0a 10
        0e 0d 0e 12 11 10 13 18 28 1a 18 16 16 18 31 23 25 1d 28 3a 33 3d 3c 39 33 38 37 40 48 5c 4e 40
        44 57 45 37 38 50 6d 51 57 5f 62 67 68 67 3e 4d 71 79 70 64 78 5c 65 67 63 ff db 00 43 01 11 12
        12 18 15 18 2f 1a 1a 2f 63 42 38 42 63 63 63 63 63 63 63 63 63 63 63 63 63 63 63 63 63 63 63 63
        63 63 63 63 63 63 63 63 63 63 63 63 63 63 63 63 63 63 63 63 63 63 63 63 63 63 63 63 63 63 ff c2
        00 11 08 00 08 00 08 03 01 22 00 02 11 01 03 11 01 ff c4 00 15 00 01 01 00 00 00 00 00 00 00 00
        00 00 00 00 00 00 00 03 ff c4 00 15 01 01 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 02 ff
        da 00 0c 03 01 00 02 10 03 10 00 00 01 98 67 ff c4 00 15 10 01 01 00 00 00 00 00 00 00 00 00 00
        00 00 00 00 00 04 ff da 00 08 01 01 00 01 05 02 8d ff c4 00 14 11 01 00 00 00 00 00 00 00 00 00
        00 00 00 00 00 00 00 ff da 00 08 01 03 01 01 3f 01 7f ff c4 00 14 11 01 00 00 00 00 00 00 00 00
        00 00 00 00 00 00 00 00 ff da 00 08 01 02 01 01 3f 01 7f ff c4 00 15 10 01 01 00 00 00 00 00 00
        00 00 00 00 00 00 00 00 00 01 ff da 00 08 01 01 00 06 3f 02 8f ff c4 00 14 10 01 00 00 00 00 00
        00 00 00 00 00 00 00 00 00 00 00 ff da 00 08 01 01 00 01 3f 21 5f ff da 00 0c 03 01 00 02 00 03
        00 00 00 10 0f ff c4 00 14 11 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ff da 00 08 01
        03 01 01 3f 10 7f ff c4 00 14 11 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ff da 00 08
        01 02 01 01 3f 10 7f ff c4 00 14 10 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ff da 00
        08 01 01 00 01 3f 10 1f ff d9"
      local gif="47 49 46 38 39 61 01 00 01 00 80 00 00 ff 00 00 00 00 00 2c 00 00 00 00 01 00 01 00 00 02 02 44 01
        00 3b"
      local name
      for name in png jpeg gif; do
        hexbytes 00 ${!name} >"$dir/seed-$name"
        hexbytes 01 40 9c 00 00 40 9c 00 00 ${!name} >"$dir/seed-$name-declared"
      done
      ;;
    toolbar_file)
      # The entries of the toolbar suite: commands, a label, separators.
      printf '; c\nMachine.Start "Go"\n Machine.Stop\n---\nmachine.start\nMachine.Emergency_Stop\n' >"$dir/seed-1"
      printf 'Machine.Start x\r\n---\r\nFile.Open "Open \xc3\xa9"\r\n' >"$dir/seed-2"
      ;;
    pipe_record)
      # Records of 1024 bytes, the text padded with NULs and ended by a line
      # feed: one command, two, one in UTF-8 as clients write it, and one not
      # ending in a line feed before a whole one and a partial.
      # (The record without its line feed is written as such: cutting a whole
      # one with head could end the writer with SIGPIPE, failing the script.
      # The padding counts the text's bytes, not its characters.)
      unended() { printf '%s' "$1"; head -c $((1023 - $(printf '%s' "$1" | wc -c))) /dev/zero; }
      record() { unended "$1"; printf '\n'; }
      record isestop >"$dir/seed-one"
      { record 'gcode G0 X1'; record 'param 100=2.5'; } >"$dir/seed-two"
      record 'gcode G0 X1 (café)' >"$dir/seed-utf8"
      { unended posmachinex; printf 'x'; record line; printf 'open'; } >"$dir/seed-framing"
      ;;
    command_script)
      find tests/machinecmds/data/userscripts -name '*.gcode' | while IFS= read -r f; do
        cp "$f" "$dir/seed-$(basename "$f")"
      done
      cp tests/interp/data/run/*.nc "$dir/"
      ;;
    mcode_macro)
      # The macro texts of the macro suite, and programs.
      printf '#<_seen_p>=#<_lastm_p>\n#<_seen_m>=#<_lastm>\n#<_runs>=[#<_runs>+1]\n' >"$dir/seed-1"
      printf '#<_in_m6>=[#<_in_m6>+1]\nM6\nG0 X#<_lastm_q>\n' >"$dir/seed-2"
      printf 'O<again> call\nM150\n' >"$dir/seed-3"
      cp tests/interp/data/run/*.nc "$dir/"
      ;;
    oword_file)
      cp tests/interp/data/flow/*.ngc tests/interp/data/values/subs_with_script.nc "$dir/"
      printf 'O<fuzzsub> sub\n#<a>=[#1+1]\nG0 X#<a> Y#2\nO<fuzzsub> return [#<a>]\nO<fuzzsub> endsub\n' >"$dir/seed-1"
      printf 'O<fuzzsub> sub\nO<fuzzsub> call\nO<fuzzsub> endsub\n' >"$dir/seed-recursive"
      ;;
    kinematics_script)
      # The scripts of the kinematics script suite.
      printf '%s\n' 'function Forward(a, b) { b.X = a.X * 2; b.W = a.W + Math.Sqrt(4); return true; }' \
        'function Inverse(a, b) { b.X = a.X / 2; return IsFinite(b.X); }' >"$dir/seed-doubling"
      printf 'function Forward(a, b) { return true; }\nvar broken = ;\n' >"$dir/seed-broken"
      printf 'function Forward(a, b) { kept = Object.freeze(a); b.X = a.X; return true; }\n' >"$dir/seed-frozen"
      ;;
    script_include)
      cp tests/import/data/scripts/hooks.js "$dir/seed-hooks.js"
      printf 'var x = Math.Round(2.5);\nPrint("x " + x);\n' >"$dir/seed-1"
      printf 'Include("/nonexistent.js");\n' >"$dir/seed-missing"
      ;;
    off_reader) cp tests/view3d/data/*.off "$dir/" ;;
    stl_reader) cp tests/view3d/data/*.stl "$dir/" ;;
    model_file)
      printf '<?xml version="1.0"?>\n<Obj3D><count>2</count><scale>2</scale><file0>a.off</file0><color0>0xff0000ff</color0><file1>b.stl</file1><rotatez1>1.57</rotatez1></Obj3D>\n' >"$dir/seed-1"
      printf '<Obj3D><count>3</count><file0>../3dObj.txt</file0><file2>a.off</file2></Obj3D>' >"$dir/seed-2"
      ;;
    obj_text)
      cp tests/view3d/data/*.obj "$dir/"
      printf 'v 0 0 0\r\nv 1 0 0\rv 0 1 0\nvn 0 0 1\nvt 0 0\ng a b\nf 1/1/1 2/1/1 3/1/1 \nf 1 2 3 -1\n' >"$dir/seed-ends"
      ;;
    obj_file)
      # Two bytes of OBJ length (little-endian), the OBJ, the library.
      local obj mtl
      for obj in tests/view3d/data/*.obj; do
        mtl="${obj%.obj}.mtl"
        local n
        n=$(stat -c %s "$obj")
        { hexbytes "$(printf '%02x' $((n % 256)))" "$(printf '%02x' $((n / 256)))"; cat "$obj"; cat "$mtl"; } \
          >"$dir/seed-$(basename "$obj")"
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
  local runs
  runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$BUILD_DIR/logs/$target.log" | grep -o '[0-9]*$' || true)
  runs=${runs:-0}
  if ls "$artifacts"/* >/dev/null 2>&1; then
    echo "fuzz_$target: FOUND $(ls "$artifacts" | wc -l) failing input(s) in $artifacts ($runs runs)"
  else
    echo "fuzz_$target: nothing found ($runs runs, $((runs / SECONDS_EACH)) a second)"
  fi
}

# A small quarantine and no fill of new blocks: the readers allocate much,
# and the defaults made them several times slower.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:quarantine_size_mb=8:max_malloc_fill_size=0}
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
