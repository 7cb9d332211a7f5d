#!/usr/bin/env bash
# Builds the mk libFuzzer target with clang (ASan + UBSan) and runs it.
#   fuzz/mk/run.sh [seconds]      default 1800 (30 minutes)
# Inputs are capped at 64 KiB (-max_len) and each gets 10 s (-timeout), so a hang is reported
# as a crash. Findings land in fuzz/mk/crashers/; copy each into tests/tools/mk/fuzz_cases/
# once fixed, where mk_test replays it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-1800}
build=${FUZZ_BUILD_DIR:-$root/build-fuzz-mk}
mkdir -p "$build" "$here/crashers" "$build/corpus"
cxx=${CXX_FUZZ:-clang++-14}
sources=(
  "$here/mk_fuzzer.cpp"
  $(ls "$root"/tools/mk/*.cpp | grep -v '/main.cpp$')
  "$root"/tools/x86/*.cpp
  "$root"/tools/omf/*.cpp
)
"$cxx" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/tools" "${sources[@]}" -o "$build/mk_fuzzer"
# Seed corpus: the checked-in seeds and the test programs.
cp -n "$here"/corpus/* "$build/corpus/" 2>/dev/null || true
cp -n "$root"/tests/tools/mk/data/*.asm "$build/corpus/" 2>/dev/null || true
cp -n "$root"/tests/tools/mk/fuzz_cases/* "$build/corpus/" 2>/dev/null || true
"$build/mk_fuzzer" "$build/corpus" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -max_total_time="$seconds" -artifact_prefix="$here/crashers/" -print_final_stats=1
