#!/usr/bin/env bash
# Installs what is missing, builds and starts the tool.
#   ./run.sh          the tool, for a Vireo on USB or a Zelko on a serial port
#   ./run.sh --demo   the tool wired to emulated programmers (no hardware)
# Only the program started is built, in ./build or $KELVO_BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
build=${KELVO_BUILD_DIR:-build}
target=kelvo-programmer
program=$build/app/kelvo-programmer
if [ "${1:-}" = "--demo" ]; then
  target=kelvo-programmer-demo
  program=$build/app/demo/kelvo-programmer-demo
fi
./scripts/build.sh "$target"
exec "$program"
