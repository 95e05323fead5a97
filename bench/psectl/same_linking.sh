#!/bin/sh
# Whether the benchmark's baseline program is linked as psectl is: the same
# loader, the same libraries needed and loaded from the same files, the same
# search path and binding flags. Usage: same_linking.sh PSECTL BASELINE
set -eu
for tool in readelf ldd diff; do
  command -v "$tool" >/dev/null || { echo "same_linking: $tool is missing" >&2; exit 1; }
done

# What of a program's linking the loader acts on. Empty elements of the
# search path, which CMake adds to an installed program's to make room for
# its install-time path, are no directory to the loader and are left out.
linking() {
  readelf -l "$1" | sed -n 's/.*Requesting program interpreter: \(.*\)]$/interpreter \1/p'
  readelf -d "$1" | sed -n \
    -e 's/.*(NEEDED).*\[\(.*\)\]$/needed \1/p' \
    -e 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\1 \2/p' \
    -e 's/.*(\(FLAGS\|FLAGS_1\)) *\(.*\)$/\1 \2/p' |
    sed -e 's/::*/:/g' -e 's/:$//' -e 's/ :/ /'
  # The libraries the loader maps, by name and file, without load addresses.
  ldd "$1" | sed -n 's/^[[:space:]]*\([^ ]*\) => \([^ ]*\) .*/loads \1 \2/p' | sort
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
linking "$1" >"$work/psectl"
linking "$2" >"$work/baseline"
if ! diff -u "$work/psectl" "$work/baseline"; then
  echo "same_linking: $2 is linked unlike $1 (above: - psectl, + baseline)" >&2
  exit 1
fi
cat "$work/psectl"
