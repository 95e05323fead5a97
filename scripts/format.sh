#!/usr/bin/env bash
# Checks that every tracked C and C++ source is formatted as .clang-format
# says; changes nothing. To format a file: clang-format -i FILE. Exits
# non-zero and names each place on a difference.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/need.sh disable=SC1091  # need.sh is checked on its own
. scripts/need.sh
need git clang-format
git ls-files -z '*.c' '*.cc' '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "format: all tracked C and C++ sources are formatted"
