# Checks of an installed tree (sourced by the install and package tests).
# Each check prints the faults it finds and counts them in layout_faults.

layout_faults=0
fault() {
  echo "FAULT: $*" >&2
  layout_faults=$((layout_faults + 1))
}

# The width and height of a PNG file, from its header.
png_size() {
  od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }'
}

# check_layout ROOT VERSION: ROOT holds usr/ as cmake --install or the Debian
# package lays it out.
check_layout() {
  local root=$1 version=$2
  local bin=$root/usr/bin libexec=$root/usr/libexec/velkor share=$root/usr/share

  [ -x "$bin/velkor" ] || fault "usr/bin/velkor is missing or not executable"
  for tool in mk on debug dosrun; do
    [ -x "$libexec/$tool" ] || fault "usr/libexec/velkor/$tool is missing or not executable"
  done
  [ -d "$libexec/include" ] || fault "usr/libexec/velkor/include (the assembler's include folder) is missing"
  # Only the program is on the PATH: the tools' generic names stay private.
  local on_path
  on_path=$(cd "$bin" && ls)
  [ "$on_path" = velkor ] || fault "usr/bin holds more than velkor: $(echo $on_path)"

  local desktop=$share/applications/org.velkor.Velkor.desktop
  if [ -f "$desktop" ]; then
    desktop-file-validate "$desktop" || fault "desktop-file-validate rejects the desktop entry"
    grep -qx 'Exec=velkor %F' "$desktop" || fault "the desktop entry does not start velkor with the files"
    grep -qx 'MimeType=text/x-asm;' "$desktop" || fault "the desktop entry does not take text/x-asm"
    grep -q '^Name\[zh_CN\]=' "$desktop" || fault "the desktop entry has no Chinese name"
    grep -q '^Categories=.*Development;' "$desktop" || fault "the desktop entry is not in Development"
  else
    fault "share/applications/org.velkor.Velkor.desktop is missing"
  fi

  local metainfo=$share/metainfo/org.velkor.Velkor.metainfo.xml
  if [ -f "$metainfo" ]; then
    if command -v appstreamcli >/dev/null; then
      appstreamcli validate --no-net "$metainfo" || fault "appstreamcli rejects the AppStream data"
    fi
    grep -q '<image type="source">https://.*/screenshot.png</image>' "$metainfo" ||
      fault "the AppStream data shows no screenshot"
  else
    fault "share/metainfo/org.velkor.Velkor.metainfo.xml is missing"
  fi

  # Only the package file: the compiled database belongs to the system.
  local mime_files
  mime_files=$(cd "$share/mime" 2>/dev/null && find . -type f)
  [ "$mime_files" = ./packages/velkor.xml ] || fault "share/mime holds more than packages/velkor.xml: $(echo $mime_files)"

  # The MIME package, compiled as the desktop does, maps .asm (any case) to text/x-asm.
  local mime=$share/mime/packages/velkor.xml
  if [ -f "$mime" ]; then
    local database
    database=$(mktemp -d)
    mkdir -p "$database/packages"
    cp "$mime" "$database/packages/"
    if update-mime-database "$database" >/dev/null 2>&1; then
      grep -qx 'text/x-asm:\*\.asm' "$database/globs" || fault "the MIME database has no *.asm glob for text/x-asm"
    else
      fault "update-mime-database rejects share/mime/packages/velkor.xml"
    fi
    rm -rf "$database"
  else
    fault "share/mime/packages/velkor.xml is missing"
  fi

  local size icon
  for size in 16 22 24 32 48 64 128 256; do
    icon=$share/icons/hicolor/${size}x${size}/apps/velkor.png
    if [ -f "$icon" ]; then
      [ "$(png_size "$icon")" = "${size}x${size}" ] ||
        fault "$icon is $(png_size "$icon"), not ${size}x${size}"
    else
      fault "the ${size}x${size} icon is missing"
    fi
  done

  # --version and --help answer without a display (nothing to connect to here).
  local printed
  printed=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin/velkor" --version 2>&1) ||
    fault "velkor --version failed: $printed"
  [[ $printed == "velkor $version "* ]] || fault "velkor --version printed '$printed', not version $version"
  printed=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin/velkor" --help 2>&1) ||
    fault "velkor --help failed: $printed"
  [[ $printed == *--version* ]] || fault "velkor --help does not describe --version"
}

# check_tools ROOT PROGRAM.asm EXPECTED: the installed mk and on build the
# program as the IDE runs them (TOOL TOOLFOLDER/ NAME in the working folder)
# and the installed debug runs it.
check_tools() {
  local root=$1 program=$2 expected=$3
  local libexec=$root/usr/libexec/velkor work
  work=$(mktemp -d)
  cp "$program" "$work/prog.asm"
  (cd "$work" && "$libexec/mk" "$libexec/" prog >/dev/null) || fault "mk failed: $(cat "$work/prog.log" 2>/dev/null)"
  (cd "$work" && "$libexec/on" "$libexec/" prog >/dev/null) || fault "on failed: $(cat "$work/prog.lng" 2>/dev/null)"
  local printed
  printed=$(cd "$work" && printf 'G\nQ\n' | "$libexec/debug" prog.exe 2>&1)
  [[ $printed == *"$expected"* ]] || fault "debug prog.exe (G) did not print '$expected': $printed"
  rm -rf "$work"
}
