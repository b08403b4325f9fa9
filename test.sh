#!/usr/bin/env bash
# Installs what is missing, builds and runs every test (no display needed),
# then the same tests under AddressSanitizer + UndefinedBehaviorSanitizer and
# the threaded ones under ThreadSanitizer; builds and checks the Debian
# package. The fuzz targets run as the test "fuzz" of the first stage. Any
# failure or sanitizer report fails the run.
# KELVO_BUILD_DIR moves every build out of ./build.
set -euo pipefail
cd "$(dirname "$0")"
export KELVO_BUILD_DIR=${KELVO_BUILD_DIR:-$PWD/build}

stage() {
  local name=$1 start=$SECONDS
  shift
  echo "=== $name"
  "$@"
  echo "=== $name: passed in $((SECONDS - start)) s"
}

./scripts/install-deps.sh --tests
stage build ./scripts/build.sh
stage tests bash -c 'cd "$KELVO_BUILD_DIR" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"'
stage package ./scripts/package.sh
stage "address sanitizer" ./scripts/sanitize.sh address
stage "thread sanitizer" ./scripts/sanitize.sh thread
echo "=== all stages passed in $SECONDS s"
