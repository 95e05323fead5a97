#!/usr/bin/env bash
# One valgrind memcheck pass over the normal build (preset default, or the
# build directory given as the argument):
#  - the psectl black-box tests, with every psectl run under valgrind (the
#    harness puts TEST_LAUNCHER in front of psectl and, with
#    TEST_LAUNCHER_PRELOAD=env, leaves the simulator in LD_PRELOAD, which
#    valgrind hands on to psectl). A memcheck error makes psectl exit with 99
#    and print to standard error, so the test that ran it fails;
#  - every test program of the module (tests/syslang, tests/interp,
#    tests/catalog, and tests/mkpot and tests/gettext, which look messages up
#    with it), each run whole under valgrind, which exits with 1 on an error;
#  - every test that runs a script in the interpreter (scripts.*, the module
#    page's examples), with the interpreter under valgrind, and every
#    interpreter those scripts start in turn (--trace-children);
#  - the bus tests of poed's methods, refusals, faults and notifications,
#    with poed under valgrind (BUS_POED_LAUNCHER of scripts/bus-env.sh),
#    whose reports go to files that must stay empty.
# Definite leaks count as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/need.sh disable=SC1091  # need.sh is checked on its own
. scripts/need.sh
need cmake ctest ninja valgrind python3
valgrind=(valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite
          --show-leak-kinds=definite)

build="${1:-build/default}"
[ "$build" != build/default ] || cmake --preset default >/dev/null
cmake --build "$build" -j2

status=0
echo "=== memcheck: psectl black-box tests"
TEST_LAUNCHER="${valgrind[*]}" TEST_LAUNCHER_PRELOAD=env \
  ctest --test-dir "$build" -R '^psectl\.' --timeout 600 --output-on-failure -j2 || status=1

echo "=== memcheck: module test programs"
programs=$(ctest --test-dir "$build" --show-only=json-v1 | python3 -c '
import json, sys
seen = set()
for t in json.load(sys.stdin)["tests"]:
    cmd = t.get("command") or []
    if cmd and any(f"/tests/{d}/" in cmd[0] for d in ("syslang", "interp", "catalog", "mkpot", "gettext")):
        if cmd[0] not in seen:
            seen.add(cmd[0])
            print(cmd[0])')
for program in $programs; do
  echo "--- ${program#"$PWD"/}"
  (cd "$(dirname "$program")" && "${valgrind[@]/99/1}" "$program" --gtest_brief=1) || status=1
done

echo "=== memcheck: script tests, with every interpreter they start under valgrind"
ctest --test-dir "$build" -R '^scripts\.catalogs$' >/dev/null || status=1
scripts=$(ctest --test-dir "$build" --show-only=json-v1 | python3 -c '
import json, shlex, sys
for t in json.load(sys.stdin)["tests"]:
    cmd = t.get("command") or []
    if cmd and cmd[0].endswith("/bin/ucode"):
        cwd = [p["value"] for p in t["properties"] if p["name"] == "WORKING_DIRECTORY"]
        print(t["name"], shlex.quote(cwd[0]), shlex.join(cmd))')
while read -r name dir command; do
  echo "--- $name"
  (eval "cd $dir && ${valgrind[*]/99/1} --trace-children=yes $command") || status=1
done <<<"$scripts"

echo "=== memcheck: poed under the bus tests"
reports=$(mktemp -d)
BUS_POED_LAUNCHER="${valgrind[*]} --log-file=$reports/poed.%p.log" \
  ctest --test-dir "$build" -R '^bus\.(methods|refused|faults|events)$' --output-on-failure || status=1
for report in "$reports"/*.log; do
  [ -s "$report" ] || continue
  cat "$report"
  status=1
done
rm -rf "$reports"
exit "$status"
