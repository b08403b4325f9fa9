#!/usr/bin/env bash
# Configures and builds into ./build (or $KELVO_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KELVO_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
