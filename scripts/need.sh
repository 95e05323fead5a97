# Sourced by the scripts here. `need TOOL...` ends the script with status 1
# before it runs anything, naming each TOOL that is not on PATH with the
# Debian package that has it (bash scripts/setup.sh installs them all).
# The tools of Debian's essential packages (coreutils, grep, sed, tar, gzip,
# findutils, util-linux's setsid and unshare, ...) are there on every Debian
# machine and are not asked for.
# shellcheck shell=bash

# The Debian package of a tool that the scripts run.
package_of() {
  case $1 in
    cmake | ctest) echo cmake ;;
    ninja) echo ninja-build ;;
    gcc | cc) echo gcc ;;
    clang-14 | clang++-14) echo clang-14 ;;
    aarch64-linux-musl-gcc) echo musl-dev:arm64 ;;
    arm-linux-musleabihf-gcc) echo musl-dev:armhf ;;
    *-linux-gnu-gcc) echo "gcc-${1%-gcc}" ;;
    *-linux-gnu-* | *-linux-gnueabihf-*) echo "binutils-${1%-*}" ;;
    readelf | strip | size) echo binutils ;;
    valgrind | callgrind_annotate) echo valgrind ;;
    msginit | msgmerge | msgattrib | msgfmt | xgettext) echo gettext ;;
    awk) echo mawk ;;
    ps) echo procps ;;
    ip) echo iproute2 ;;
    apt-get) echo apt ;;
    *) echo "$1" ;;
  esac
}

need() {
  local tool list missing=()
  for tool; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool (package $(package_of "$tool"))")
  done
  ((${#missing[@]} == 0)) && return 0
  list=$(printf ', %s' "${missing[@]}")
  echo "${0##*/}: cannot run without ${list:2}; bash scripts/setup.sh installs what is missing" >&2
  exit 1
}
