#!/usr/bin/env bash
# Builds the toolchain (x86, omf, mk, on, machine, debugsession, debug, dosrun) and its tests with
# AddressSanitizer and UndefinedBehaviorSanitizer, then runs those tests. Any report ends the run
# with a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t packages < <(grep -v '^#' scripts/packages.txt | sed '/^$/d')
scripts/ensure-packages.sh "${packages[@]}"

build_dir=${VELKOR_SANITIZE_BUILD_DIR:-build-sanitize}
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DVELKOR_BUILD_APP=OFF -DVELKOR_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-O1 $sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize"
tests=(x86_test x86_cpu_test omf_tests mk_test on_tests machine_test debug_test debug_session_test)
cmake --build "$build_dir" -j"$(nproc)" --target mk on debug dosrun "${tests[@]}"
pattern="^($(IFS='|'; echo "${tests[*]}"))\$"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$build_dir" -R "$pattern" --output-on-failure -j"$(nproc)" --timeout 1200
