#!/usr/bin/env bash
# Builds the libFuzzer target with clang and fuzzes the debugger's DOS file functions.
#   fuzz/debug/run.sh [SECONDS]      (default 60; FUZZ_BUILD_DIR may be set)
# Inputs that crash, or that changed anything outside the scratch working folder, are kept in
# the build folder's artifacts/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-$top/build-fuzz-debug}

CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" >/dev/null

corpus=$build/corpus
artifacts=$build/artifacts
mkdir -p "$corpus" "$artifacts"
status=0
"$build/fuzz_dos_files" "$corpus" -max_total_time="$seconds" -max_len=512 -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="$artifacts/" -print_final_stats=1 || status=$?
echo "fuzz/debug: libFuzzer exit status $status (findings in $artifacts)"
exit "$status"
