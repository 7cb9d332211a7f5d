#!/usr/bin/env bash
# Builds the settings-file libFuzzer target with clang (ASan + UBSan) and runs it.
#   fuzz/settings/run.sh [seconds]      default 600 (10 minutes)
# Each input is written as the settings file and loaded as at start-up; inputs
# are capped at 64 KiB and each gets 10 s (-timeout), so a hang is reported as a
# crash. Findings land in fuzz/settings/crashers/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-600}
build=${FUZZ_BUILD_DIR:-$root/build-fuzz-settings}
mkdir -p "$build" "$here/crashers" "$build/corpus"
cxx=${CXX_FUZZ:-clang++-14}
sources=(
  "$here/settings_fuzzer.cpp"
  "$root"/src/settings/*.cpp
  "$root/src/base/gbk.cpp"
  "$root/src/base/whole_file_writer.cpp"
)
# shellcheck disable=SC2046
"$cxx" -std=c++20 -O1 -g -fPIC -fsanitize=fuzzer,address,undefined \
  -fno-sanitize-recover=undefined -I"$root/src" $(pkg-config --cflags Qt6Core) \
  "${sources[@]}" $(pkg-config --libs Qt6Core) -o "$build/settings_fuzzer"
cp -n "$here"/corpus/* "$build/corpus/" 2>/dev/null || true
"$build/settings_fuzzer" "$build/corpus" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -max_total_time="$seconds" -artifact_prefix="$here/crashers/" -print_final_stats=1
