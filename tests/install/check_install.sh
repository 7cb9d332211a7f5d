#!/usr/bin/env bash
# cmake --install into a temporary DESTDIR (under /usr), checked file by file,
# and the installed tools build and run a program.
# Usage: check_install.sh BUILD_DIR SOURCE_DIR TREE VERSION
set -uo pipefail
build=$1 source=$2 tree=$3 version=$4
. "$source/tests/install/layout_checks.sh"

rm -rf "$tree"
if ! DESTDIR="$tree" cmake --install "$build" --prefix /usr >"$tree.log" 2>&1; then
  cat "$tree.log"
  echo "FAULT: cmake --install failed" >&2
  exit 1
fi
check_layout "$tree" "$version"
check_tools "$tree" "$source/tests/e2e/programs/hello.asm" "Hello, world!"
[ "$layout_faults" -eq 0 ] && echo "installed tree in $tree: all checks passed"
