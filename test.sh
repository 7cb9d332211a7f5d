#!/usr/bin/env bash
# Builds Velkor and runs every test through CTest; exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
mapfile -t packages < <(grep -v '^#' scripts/packages.txt | sed '/^$/d')
scripts/ensure-packages.sh "${packages[@]}"

build_dir=${VELKOR_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" -j"$(nproc)"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)" --timeout 600
