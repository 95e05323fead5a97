#!/bin/sh
# Fails when the binary's dynamic section needs any library beyond the
# ones allowed: router firmware ships only those.
# usage: check_needed.sh BINARY ALLOWED_LIBRARY...
set -eu
binary=$1
shift
needed=$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
[ -n "$needed" ] || { echo "$binary: no NEEDED entries found" >&2; exit 1; }
status=0
for lib in $needed; do
  allowed=no
  for ok in "$@"; do
    [ "$lib" = "$ok" ] && allowed=yes
  done
  if [ "$allowed" = yes ]; then
    echo "$binary: needs $lib"
  else
    echo "$binary: needs $lib, which is not allowed (allowed: $*)" >&2
    status=1
  fi
done
exit $status
