#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over the sources of the
# deliverables and the tools (poe/, the protocol library of psectl and poed;
# psectl/, poed/, syslang/; tools/: mktcf and mkpot's filter; sim/, the
# controller simulator), using the compile database of a build (default
# build/default, configured here if it has none yet). Every finding is an
# error. Usage: scripts/lint.sh [build directory] [files...]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/need.sh disable=SC1091  # need.sh is checked on its own
. scripts/need.sh
need git clang-tidy
build="${1:-build/default}"
shift || true
if [ ! -f "$build/compile_commands.json" ]; then
  [ "$build" = build/default ] || { echo "lint: no compile database in $build" >&2; exit 1; }
  need cmake ninja
  cmake --preset default >/dev/null
fi

if (($#)); then
  files=("$@")
else
  mapfile -t files < <(git ls-files 'poe/*.cpp' 'poed/*.cpp' 'psectl/*.cpp' 'syslang/*.cpp' 'tools/*.cpp' 'sim/*.cpp')
fi
# shellcheck disable=SC2016  # the inner shell expands $1 and $2
# One clang-tidy per file, as many at once as there are cores; each prints
# its findings when it is done, so the reports do not interleave.
printf '%s\0' "${files[@]}" |
  xargs -0 -P "$(nproc)" -I{} sh -c 'out=$(clang-tidy -p "$1" --quiet "$2" 2>&1) || { printf "%s\n" "$out"; exit 1; }' sh "$build" {}
echo "lint: ${#files[@]} files, no findings"
