#!/usr/bin/env bash
# Installs what is missing, builds and starts the tool.
#   ./run.sh          the tool, for a Vireo on USB or a Zelko on a serial port
#   ./run.sh --demo   the tool wired to emulated programmers (no hardware)
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/build.sh
program=build/app/kelvo-programmer
[ "${1:-}" = "--demo" ] && program=build/app/demo/kelvo-programmer-demo
exec "$program"
