#!/usr/bin/env bash
# Installs the Debian packages that are missing: those the tool needs to
# build and run, and with --tests those only the tests and benchmarks use
# (clang and its sanitizer and fuzzer runtimes, ninja for the sanitizer and
# fuzz builds, objcopy; file and fakeroot for the package check; the
# PostgreSQL server the tests start privately). Run by ./run.sh
# and by ./test.sh (with --tests).
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qtbase5-dev libqt5serialport5-dev libqt5svg5-dev libqt5sql5-sqlite libqt5sql5-psql
  libqt5charts5-dev qttools5-dev qttools5-dev-tools
  libsqlite3-dev
  libhidapi-dev libudev-dev libssl-dev
  fonts-wqy-microhei
)
if [ "${1:-}" = "--tests" ]; then
  packages+=(clang libclang-rt-dev binutils ninja-build file fakeroot postgresql)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Run this as root once (or install sudo) so they can be installed." >&2
    exit 1
  fi
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
