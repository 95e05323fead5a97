#!/usr/bin/env bash
# Footprint of the router deliverables in one build directory (glibc or musl;
# x86-64, aarch64, 32-bit Arm or big-endian 32-bit MIPS).
#  - Check: each deliverable's dynamic section needs only libc (psectl also
#    libuci, whose soname carries no version: libuci.so; poed libuci, the
#    bus's libubus and libubox), no undefined
#    dynamic symbol comes from the C++ runtime or the unwinder (a plug-in
#    module may link with such references left open; libc's own __cxa_atexit
#    and __cxa_finalize are fine), and text + data of each stays within 32 KiB.
#  - Table: stripped file size and text + data + bss of each.
# Usage: scripts/footprint.sh BUILD_DIR   (exit status 1 when a check fails)
set -euo pipefail
build="${1:?usage: footprint.sh BUILD_DIR}"
# shellcheck source=scripts/need.sh disable=SC1091  # need.sh is checked on its own
. "$(dirname "$0")/need.sh"
need readelf awk

files=("$build/psectl/psectl" "$build/poed/poed" "$build/syslang/syslang.so")
limit=32768

machine=$(readelf -h "${files[0]}" | sed -n 's/^ *Machine: *//p')
case "$machine" in
  *AArch64*) tools=aarch64-linux-gnu- arch=aarch64 ;;
  ARM) tools=arm-linux-gnueabihf- arch=armhf ;;
  MIPS*) tools=mips-linux-gnu- arch=mips ;;
  *) tools="" arch=x86-64 ;;
esac
need "${tools}strip" "${tools}size"
# musl's C library is libc.so (its loader names the program's interpreter).
libc=libc.so.6
if readelf -l "${files[0]}" | grep -q 'interpreter: /lib/ld-musl-'; then
  libc=libc.so arch=$arch-musl
fi
declare -A allowed=([psectl]="$libc libuci.so" [poed]="$libc libuci.so libubus.so libubox.so"
                    [syslang.so]="$libc")

status=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-13s %-11s %10s %10s %8s %6s %10s\n' arch file stripped text data bss text+data
for f in "${files[@]}"; do
  name=${f##*/}
  for lib in $(readelf -d "$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'); do
    case " ${allowed[$name]} " in
      *" $lib "*) ;;
      *) echo "$name ($arch): needs $lib" >&2; status=1 ;;
    esac
  done
  cxx=$(readelf --dyn-syms -W "$f" | awk '$7 == "UND" && $8 != "" {print $8}' |
        grep -E '^(_Z|__cxa_|__gxx_|_Unwind_)' | grep -Ev '^__cxa_(atexit|finalize)(@|$)' || true)
  if [ -n "$cxx" ]; then
    echo "$name ($arch): C++ runtime symbols left undefined:" $cxx >&2
    status=1
  fi
  "${tools}strip" -o "$work/$name" "$f"
  read -r text data bss _ < <("${tools}size" "$work/$name" | tail -n 1)
  printf '%-13s %-11s %10d %10d %8d %6d %10d\n' "$arch" "$name" "$(stat -c %s "$work/$name")" \
    "$text" "$data" "$bss" $((text + data))
  if ((text + data > limit)); then
    echo "$name ($arch): text + data is $((text + data)) bytes, above $limit" >&2
    status=1
  fi
done
exit "$status"
