#!/usr/bin/env bash
# The Debian package: built with CPack, its control fields checked, its
# contents unpacked and checked as an installed tree.
# Usage: check_package.sh BUILD_DIR SOURCE_DIR OUT_DIR VERSION
set -uo pipefail
build=$1 source=$2 out=$3 version=$4
. "$source/tests/install/layout_checks.sh"

rm -rf "$out"
mkdir -p "$out"
if ! (cd "$out" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out") >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  echo "FAULT: cpack -G DEB failed" >&2
  exit 1
fi
package=$(ls "$out"/velkor_*.deb 2>/dev/null | head -n1)
[ -n "$package" ] || { echo "FAULT: no velkor_*.deb in $out" >&2; exit 1; }

field() { dpkg-deb -f "$package" "$1"; }
[ "$(field Package)" = velkor ] || fault "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fault "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fault "Architecture is '$(field Architecture)'"
[ "$(field Section)" = devel ] || fault "Section is '$(field Section)'"
# Computed from the linked libraries: Qt's widgets and the editor component.
depends=$(field Depends)
for library in libqt6widgets6 libqt6network6 libqscintilla2-qt6 libstdc++6 libc6; do
  [[ $depends == *"$library"* ]] || fault "Depends lacks $library: $depends"
done
for recommended in dosbox qt6-translations-l10n; do
  [[ $(field Recommends) == *"$recommended"* ]] || fault "Recommends lacks $recommended: $(field Recommends)"
done
[ -n "$(field Maintainer)" ] || fault "no Maintainer"
[ -n "$(field Description)" ] || fault "no Description"

tree=$out/root
dpkg-deb -x "$package" "$tree" || fault "dpkg-deb -x failed"
check_layout "$tree" "$version"
check_tools "$tree" "$source/tests/e2e/programs/hello.asm" "Hello, world!"
[ "$layout_faults" -eq 0 ] && echo "$package: all checks passed"
