#!/usr/bin/env bash
# Configures and builds into ./build (or $KELVO_BUILD_DIR): every target, or
# only the targets named as arguments (./run.sh builds just what it starts).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KELVO_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for target in "$@"; do
  targets+=(--target "$target")
done
cmake --build "$build" -j "$(nproc)" ${targets[@]+"${targets[@]}"}
