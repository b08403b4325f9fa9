#!/usr/bin/env bash
# HEX conversion speed: `kelvo-tool hex2bin` against `objcopy -I ihex -O binary`
# on the same file, a 64 KiB image of random bytes in 16-byte records covering
# the whole 16-bit address space. Whole-process wall time, median of RUNS runs
# each, both outputs compared byte for byte first.
# Usage: bench/bench_hex2bin.sh [KELVO_TOOL] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-$root/build/tools/kelvo-tool}
runs=${2:-21}
[[ -x "$tool" ]] || { echo "kelvo-tool not found at $tool (build first)" >&2; exit 1; }
command -v objcopy >/dev/null || { echo "objcopy not found (binutils)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Fixed seed, so every run of the benchmark converts the same file.
awk 'BEGIN {
  srand(20240305)
  for (address = 0; address < 65536; address += 16) {
    line = sprintf(":10%04X00", address)
    sum = 16 + int(address / 256) + address % 256
    for (i = 0; i < 16; ++i) {
      byte = int(rand() * 256)
      line = line sprintf("%02X", byte)
      sum += byte
    }
    printf "%s%02X\n", line, (256 - sum % 256) % 256
  }
  print ":00000001FF"
}' >"$work/image.hex"

"$tool" hex2bin "$work/image.hex" >/dev/null
objcopy -I ihex -O binary "$work/image.hex" "$work/objcopy.bin"
cmp "$work/image.bin" "$work/objcopy.bin"
[[ $(stat -c %s "$work/image.bin") -eq 65536 ]]

# Median wall time of a command over $runs runs, in microseconds.
median_us() {
  local times=() start end
  for ((i = 0; i < runs; ++i)); do
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    times+=($(((end - start) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$((runs / 2 + 1))p"
}

ours=$(median_us "$tool" hex2bin "$work/image.hex")
theirs=$(median_us objcopy -I ihex -O binary "$work/image.hex" "$work/objcopy.bin")
echo "hex file: $(stat -c %s "$work/image.hex") bytes, image 65536 bytes, $runs runs each"
echo "kelvo-tool hex2bin: median ${ours} us"
echo "objcopy -I ihex -O binary: median ${theirs} us"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "ratio kelvo-tool/objcopy: %.2f\n", a / b }'
