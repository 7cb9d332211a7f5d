#!/usr/bin/env bash
# Builds Velkor and starts the IDE; arguments go to the program (a source file
# to open). Installs the Debian packages it needs when they are missing.
set -euo pipefail
cd "$(dirname "$0")"
mapfile -t packages < <(grep -v '^#' scripts/packages.txt | sed '/^$/d')
# The interface is Chinese: a font that has its characters.
scripts/ensure-packages.sh "${packages[@]}" fonts-wqy-microhei

build_dir=${VELKOR_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The IDE and the tools it drives (those that exist), not the tests.
targets=(velkor)
available=$(cmake --build "$build_dir" --target help)
for tool in mk on debug; do
  if grep -qE "^(\.\.\. )?$tool(:|$)" <<<"$available"; then
    targets+=("$tool")
  fi
done
cmake --build "$build_dir" -j"$(nproc)" --target "${targets[@]}"
exec "$build_dir/bin/velkor" "$@"
