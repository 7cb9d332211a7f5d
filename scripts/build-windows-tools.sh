#!/usr/bin/env bash
# Cross-compiles the toolchain (mk.exe, on.exe, debug.exe, dosrun.exe) for 64-bit Windows
# with MinGW-w64, so that the Windows branches of tools/ are compiled too.
# The programs land in build-windows/bin (or $VELKOR_WINDOWS_BUILD_DIR/bin);
# `cmake --install` of that folder puts them beside velkor.exe.
# Installs g++-mingw-w64-x86-64 when it is missing.
# With --run (needs Debian's wine64), the Windows programs then assemble, link
# and run tests/e2e/programs/hello.asm under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh cmake ninja-build g++-mingw-w64-x86-64

build_dir=${VELKOR_WINDOWS_BUILD_DIR:-build-windows}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DVELKOR_TOOLS_ONLY=ON
cmake --build "$build_dir" -j"$(nproc)"
ls -l "$build_dir"/bin/*.exe

[ "${1:-}" = --run ] || exit 0
scripts/ensure-packages.sh wine64
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
bin=$PWD/$build_dir/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp tests/e2e/programs/hello.asm "$work/"
export WINEDEBUG=-all WINEPREFIX=${WINEPREFIX:-$PWD/$build_dir/wineprefix}
cd "$work"
# The IDE's form of the commands: TOOL INSTALLDIR\ NAME in the working folder.
"$wine" "$bin/mk.exe" 'C:\velkor\' hello </dev/null >/dev/null || { cat hello.log; exit 1; }
"$wine" "$bin/on.exe" 'C:\velkor\' hello </dev/null >/dev/null || { cat hello.lng; exit 1; }
printed=$(printf 'G\r\nQ\r\n' | "$wine" "$bin/debug.exe" hello.exe)
echo "$printed"
[[ $printed == *"Hello, world!"* ]] || { echo "debug.exe did not run hello.exe" >&2; exit 1; }
echo "mk.exe, on.exe and debug.exe built and ran hello.exe under Wine"
