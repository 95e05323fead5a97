#!/usr/bin/env bash
# Installs the Debian packages that the build, the demo and the tests need.
# Safe to run again: it only calls apt-get when something is missing.
set -euo pipefail
# shellcheck source=scripts/need.sh disable=SC1091  # need.sh is checked on its own
. "$(dirname "$0")/need.sh"

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev linux-libc-dev
  gettext valgrind python3 file binutils libglib2.0-data coreutils
  g++-aarch64-linux-gnu libc6-dev-arm64-cross qemu-user libcrypt1:arm64
  clang-14 libclang-rt-14-dev
  make  # the firmware package recipe check (tests/recipe)
  clang-format clang-tidy
)
packages+=(shellcheck)  # checks the init script of the PoE service
# The router's own libraries, built from source (scripts/realdeps.sh): JSON
# for the build machine and the aarch64 target, crypt for rpcd.
packages+=(libjson-c-dev libjson-c-dev:arm64 libcrypt-dev)
# The bus tests and demo (scripts/bus-env.sh): rpcd's mount namespace, the daemons' processes;
# the recovery test's device in a network namespace of its own, and the system's ping.
packages+=(util-linux mount procps iproute2 iputils-ping)
# The demo and the page's environment (scripts/web-env.sh) ask the web server with curl; the
# format and lint checks list the tracked sources with git.
packages+=(curl git)
# The sample PoE page's browser test (tests/webui): headless Chromium driven by puppeteer-core
# from npm (installed into the build tree by the test), and openssl for its logins' hashes.
packages+=(chromium chromium-driver nodejs openssl)
command -v npm >/dev/null || packages+=(npm)
# The routers' own target, 64-bit Arm with musl: musl's headers, libc and
# loader, and the compiler driver aarch64-linux-musl-gcc (the aarch64-musl
# preset and the router libraries built for it).
packages+=(musl-dev:arm64)
# 32-bit Arm with musl (the armhf preset): musl's armhf package and driver,
# and Debian's armhf g++ that compiles C++ against musl's headers there.
packages+=(musl-dev:armhf g++-arm-linux-gnueabihf)
# 32-bit big-endian MIPS with glibc (the mips preset): Debian's cross
# toolchain and C library; json-c is built from source with the router's
# libraries.
packages+=(g++-mips-linux-gnu libc6-dev-mips-cross)

packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  need apt-get $sudo
  # The emulated aarch64 tests load the target's libcrypt from the arm64
  # archive; musl for 32-bit Arm comes from the armhf one.
  for arch in arm64 armhf; do
    dpkg --print-foreign-architectures | grep -qx "$arch" || $sudo dpkg --add-architecture "$arch"
  done
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
