#!/usr/bin/env bash
# Takes the README's screenshots of the demo program (emulated programmers):
# the chooser, the Vireo window's burn, IAP, debug and touch pages and the
# Zelko window, into docs/screenshots/. Each window is drawn by Qt itself
# (QWidget::grab on the offscreen platform) with the CJK font the program
# uses, so no display is needed; retake them after any change of the forms.
# Builds kelvo-screenshots into $KELVO_BUILD_DIR (default ./build).
# "screenshots.sh en" takes the same windows in English, as <name>-en.png.
set -euo pipefail
language=()
case "${1:-}" in
  "") ;;
  en) language=(--language en) ;;
  *) echo "usage: scripts/screenshots.sh [en]" >&2; exit 2 ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KELVO_BUILD_DIR:-$root/build}
out="$root/docs/screenshots"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target kelvo-screenshots

# An empty working directory: no default device stored, so the chooser shows.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cd "$work"
# Its own empty traceability records, so the day's counters read 0.
QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 KELVO_TRACE_DB="$work/trace.sqlite" \
  "$build/app/kelvo-screenshots" ${language[@]+"${language[@]}"} "$out"
