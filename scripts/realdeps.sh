#!/usr/bin/env bash
# Builds the router's own libraries and services from their upstream source
# archives into one prefix, the way a firmware build does:
#   json-c (musl and MIPS), libubox, uci, ubus, ucode, rpcd, uhttpd.
#
# Usage: scripts/realdeps.sh FLAVOR [OUT_DIR]
#   native        the build machine, everything (the tests start the daemons)
#   asan          libubox, uci and the interpreter, built with the sanitizer
#                 flags of the asan build, so a fault that crosses into them is
#                 reported too
#   aarch64       libubox, uci and the interpreter for 64-bit Arm with glibc
#   aarch64-musl  json-c, libubox, uci and the interpreter for 64-bit Arm with musl
#   armhf         json-c, libubox, uci, the bus and the interpreter for 32-bit
#                 Arm (hard float) with musl
#   mips          json-c, libubox, uci, the bus and the interpreter for 32-bit
#                 big-endian MIPS with glibc, built with 64-bit file offsets
# OUT_DIR defaults to build/realdeps/FLAVOR; the prefix is OUT_DIR/prefix.
#
# The archives come from $ROUTER_REALDEPS_DIR (default ../shared/realdeps beside
# the checkout) and are checked against its SHA256SUMS. The prefix is reused
# while the archives, this script and the flavor are unchanged.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
flavor=${1:?usage: realdeps.sh FLAVOR [OUT_DIR]}
out=${2:-$root/build/realdeps/$flavor}
archives=${ROUTER_REALDEPS_DIR:-$root/../shared/realdeps}
# The prefix's programs and libraries record its path: take the real one, not
# one through a symbolic link.
mkdir -p "$out"
out=$(cd "$out" && pwd -P)
prefix=$out/prefix

# name archive-stem upstream commit
sources=(
  "json-c json-c-0.18 json-c/json-c 41a55cfcedb54d9c1874f2f0eb07b504091d7e37"
  "libubox libubox-1aa36ee774c8 openwrt/libubox 1aa36ee774c8db4d7a396903e0d2e1fb79ee8bf1"
  "uci uci-66127cd76c5d openwrt/uci 66127cd76c5d0bd46d5a90302cc6110f53a4e2f8"
  "ubus ubus-3cc98db1a422 openwrt/ubus 3cc98db1a422dcf560f2d6347fd410f17565a89d"
  "ucode ucode-81205a25437a jow-/ucode 81205a25437a83e3b9e1eb55ac169be84453d53b"
  "rpcd rpcd-4476687403d8 openwrt/rpcd 4476687403d8c6e988eaa1ecc892e998838e6da9"
  "uhttpd uhttpd-f682ccabee9e openwrt/uhttpd f682ccabee9ed5f39dd3b0aaf96228975eeb478d"
)

case "$flavor" in
  native) parts=(libubox uci ubus ucode rpcd uhttpd) ;;
  asan | aarch64) parts=(libubox uci ubus ucode) ;;
  aarch64-musl | armhf | mips) parts=(json-c libubox uci ubus ucode) ;;
  *) echo "realdeps.sh: unknown flavor '$flavor' (native, asan, aarch64, aarch64-musl, armhf, mips)" >&2; exit 2 ;;
esac

# info NAME INDEX: field INDEX (1 archive stem, 2 upstream, 3 commit) of a source.
info() {
  local s name=$1 index=$2
  for s in "${sources[@]}"; do
    # shellcheck disable=SC2086  # the fields are words
    set -- $s
    if [ "$1" = "$name" ]; then
      shift "$index"
      echo "$1"
      return
    fi
  done
}

missing=()
for p in "${parts[@]}"; do
  [ -f "$archives/$(info "$p" 1).tar.gz" ] || missing+=("$p")
done
[ -f "$archives/SHA256SUMS" ] || missing+=(SHA256SUMS)
if ((${#missing[@]})); then
  {
    echo "realdeps.sh: the router's libraries are built from source archives in $archives,"
    echo "but these are missing there: ${missing[*]}. Put them there (git archive of each commit,"
    echo "as NAME-SHORTCOMMIT.tar.gz with a top directory of the same name) and their SHA256SUMS,"
    echo "or point ROUTER_REALDEPS_DIR at a directory that has them:"
    for p in "${parts[@]}"; do echo "  $(info "$p" 2) commit $(info "$p" 3) -> $(info "$p" 1).tar.gz"; done
  } >&2
  if [ -n "${CI:-}" ]; then exit 1; fi
  exit 3
fi

stamp=$( {
  cat "$archives/SHA256SUMS" "$0"
  echo "$flavor ${parts[*]}"
} | sha256sum | cut -d' ' -f1)
if [ -f "$out/stamp" ] && [ "$(cat "$out/stamp")" = "$stamp" ]; then
  exit 0
fi

# The builds' tools, asked for only when there is something to build, with the target's C
# compiler driver.
# shellcheck source=scripts/need.sh disable=SC1091  # need.sh is checked on its own
. "$root/scripts/need.sh"
case "$flavor" in
  native | asan) need cmake ninja pkg-config cc ;;
  aarch64) need cmake ninja pkg-config aarch64-linux-gnu-gcc ;;
  aarch64-musl) need cmake ninja pkg-config aarch64-linux-musl-gcc ;;
  armhf) need cmake ninja pkg-config arm-linux-musleabihf-gcc ;;
  mips) need cmake ninja pkg-config mips-linux-gnu-gcc ;;
esac

echo "=== realdeps ($flavor): building ${parts[*]} into $prefix"
start=$SECONDS
(cd "$archives" && for p in "${parts[@]}"; do grep " $(info "$p" 1).tar.gz\$" SHA256SUMS; done |
  sha256sum -c --quiet -) || { echo "realdeps.sh: checksum mismatch in $archives" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out/src" "$out/obj" "$prefix"

# The sources define _GNU_SOURCE themselves (some as empty): a command-line
# value of 1 would clash with that under -Werror.
cflags="-O2 -g -D_GNU_SOURCE="
cmake_args=(-G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX="$prefix"
            -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_PREFIX_PATH="$prefix")
runpath=(-DCMAKE_INSTALL_RPATH="$prefix/lib" -DCMAKE_BUILD_WITH_INSTALL_RPATH=OFF)
case "$flavor" in
  native) cmake_args+=("${runpath[@]}") ;;
  asan)
    sanitize="-fsanitize=address,undefined"
    cflags="-O1 -g -fno-omit-frame-pointer $sanitize -fno-sanitize-recover=all -D_GNU_SOURCE="
    cmake_args+=("${runpath[@]}" "-DCMAKE_EXE_LINKER_FLAGS=$sanitize"
                 "-DCMAKE_SHARED_LINKER_FLAGS=$sanitize" "-DCMAKE_MODULE_LINKER_FLAGS=$sanitize")
    ;;
  aarch64 | aarch64-musl | armhf | mips)
    case "$flavor" in
      aarch64) triple=aarch64-linux-gnu ;;
      aarch64-musl) triple=aarch64-linux-musl ;;
      armhf) triple=arm-linux-musleabihf ;;
      mips) triple=mips-linux-gnu ;;
    esac
    case "$flavor" in
      # Without it gcc calls a libgcc helper that needs __getauxval, which
      # musl does not have.
      aarch64*) cflags="-O2 -g -mno-outline-atomics -D_GNU_SOURCE=" ;;
      # A 32-bit glibc gives 32-bit file offsets and inode numbers unless
      # asked: its readdir then fails with EOVERFLOW on a file system that
      # hands out 64-bit directory offsets (ext4 under qemu-user), and stat
      # on a large file system alike. musl's are always 64-bit.
      mips) cflags="-O2 -g -D_FILE_OFFSET_BITS=64 -D_GNU_SOURCE=" ;;
    esac
    cmake_args+=(-DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="${triple%%-*}"
                 -DCMAKE_C_COMPILER="$triple-gcc"
                 -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
                 -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY
                 -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
                 -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY
                 -DCMAKE_INSTALL_RPATH="$prefix/lib")
    if [ "$flavor" = aarch64 ]; then
      # json-c comes from Debian's arm64 package.
      cmake_args+=(-DCMAKE_FIND_ROOT_PATH="$prefix;/usr/aarch64-linux-gnu;/"
                   -DCMAKE_LIBRARY_ARCHITECTURE=aarch64-linux-gnu)
      export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig:/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig
    else
      # json-c is built here too: Debian has none for these C libraries
      # (musl) or this architecture (big-endian MIPS).
      cmake_args+=(-DCMAKE_FIND_ROOT_PATH="$prefix")
      export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
    fi
    export PKG_CONFIG_PATH='' PKG_CONFIG_SYSROOT_DIR=''
    ;;
esac

build() {  # build NAME CMAKE_ARGS...
  local name=$1 dir
  shift
  dir=$out/src/$(info "$name" 1)
  tar -xzf "$archives/$(info "$name" 1).tar.gz" -C "$out/src"
  echo "--- $name"
  if ! { cmake -S "$dir" -B "$out/obj/$name" "${cmake_args[@]}" "$@" &&
         cmake --build "$out/obj/$name" -j2 && cmake --install "$out/obj/$name"; } >"$out/obj/$name.log" 2>&1; then
    tail -n 40 "$out/obj/$name.log" >&2
    echo "realdeps.sh: building $name failed (log: $out/obj/$name.log)" >&2
    exit 1
  fi
}

has() { [[ " ${parts[*]} " == *" $1 "* ]]; }
has ubus && ubus=ON || ubus=OFF

has json-c && build json-c -DCMAKE_C_FLAGS="${cflags/ -D_GNU_SOURCE=/}" -DBUILD_TESTING=OFF -DBUILD_APPS=OFF \
  -DBUILD_SHARED_LIBS=ON -DBUILD_STATIC_LIBS=OFF -DDISABLE_EXTRA_LIBS=ON
build libubox -DCMAKE_C_FLAGS="$cflags" -DBUILD_LUA=OFF -DBUILD_EXAMPLES=OFF -DUNIT_TESTING=OFF
build uci -DCMAKE_C_FLAGS="$cflags" -DBUILD_LUA=OFF
has ubus && build ubus -DCMAKE_C_FLAGS="$cflags" -DBUILD_LUA=OFF -DBUILD_EXAMPLES=OFF
# ucode defines _GNU_SOURCE as 1 itself; its configure checks look for the
# bus headers in the prefix.
ucode_flags="${cflags/-D_GNU_SOURCE=/-D_GNU_SOURCE} -I$prefix/include"
case "$flavor" in
  # musl's include path lacks the kernel headers that the socket module needs.
  aarch64-musl) ucode_flags+=" -idirafter /usr/aarch64-linux-gnu/include" ;;
  armhf) ucode_flags+=" -idirafter /usr/arm-linux-gnueabihf/include" ;;
esac
build ucode -DCMAKE_C_FLAGS="$ucode_flags" -DFS_SUPPORT=ON -DMATH_SUPPORT=ON -DSTRUCT_SUPPORT=ON \
  -DUCI_SUPPORT=ON -DUBUS_SUPPORT="$ubus" -DULOOP_SUPPORT=ON -DNL80211_SUPPORT=OFF -DRTNL_SUPPORT=OFF \
  -DZLIB_SUPPORT=OFF -DDIGEST_SUPPORT=OFF
has rpcd && build rpcd -DCMAKE_C_FLAGS="$cflags" -DIWINFO_SUPPORT=OFF -DRPCSYS_SUPPORT=OFF
has uhttpd && build uhttpd -DCMAKE_C_FLAGS="$cflags -Wno-error=stringop-overread" -DTLS_SUPPORT=OFF \
  -DLUA_SUPPORT=OFF -DUBUS_SUPPORT=ON -DUCODE_SUPPORT=ON -DCMAKE_MODULE_LINKER_FLAGS=-L"$prefix/lib"

rm -rf "$out/obj" "$out/src"
echo "$stamp" >"$out/stamp"
echo "=== realdeps ($flavor): done in $((SECONDS - start))s"
