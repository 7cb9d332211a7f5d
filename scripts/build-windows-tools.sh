#!/usr/bin/env bash
# Cross-compiles the toolchain (mk.exe, on.exe, debug.exe) for 64-bit Windows
# with MinGW-w64, so that the Windows branches of tools/ are compiled too.
# The programs land in build-windows/bin (or $VELKOR_WINDOWS_BUILD_DIR/bin);
# `cmake --install` of that folder puts them beside velkor.exe.
# Installs g++-mingw-w64-x86-64 when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh cmake ninja-build g++-mingw-w64-x86-64

build_dir=${VELKOR_WINDOWS_BUILD_DIR:-build-windows}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DVELKOR_TOOLS_ONLY=ON
cmake --build "$build_dir" -j"$(nproc)"
ls -l "$build_dir"/bin/*.exe
