#!/usr/bin/env bash
# Builds the libFuzzer target with clang and fuzzes the OMF reader and the linker.
#   fuzz/on/run.sh [SECONDS]      (default 60; FUZZ_BUILD_DIR, FUZZ_JOBS may be set)
# Inputs that crash are turned into readable hex cases in tests/tools/on/fuzz_cases/, which the
# test Malformed.FuzzerFindingsStayFixed replays in every test run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-$top/build-fuzz-on}
cases=$top/tests/tools/on/fuzz_cases

CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" >/dev/null

corpus=$build/corpus
artifacts=$build/artifacts
mkdir -p "$corpus" "$artifacts"
"$build/make_seeds" "$corpus"

status=0
"$build/fuzz_on" "$corpus" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="$artifacts/" -print_final_stats=1 \
    ${FUZZ_JOBS:+-jobs=$FUZZ_JOBS -workers=$FUZZ_JOBS} || status=$?

found=0
for f in "$artifacts"/crash-* "$artifacts"/timeout-* "$artifacts"/oom-* "$artifacts"/leak-*; do
    [ -e "$f" ] || continue
    name=$(basename "$f")
    out=$cases/${name%%-*}-${name##*-}.hex
    [ -e "$out" ] && continue
    {
        echo "# Found by fuzz/on/run.sh ($name); replayed by Malformed.FuzzerFindingsStayFixed."
        od -An -v -tx1 "$f" | sed 's/^ //'
    } >"$out"
    echo "kept $out"
    found=$((found + 1))
done
echo "fuzz/on: $found new finding(s); libFuzzer exit status $status"
exit "$status"
