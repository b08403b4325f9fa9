#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++ (ASan + UBSan) in build/clang-fuzz/ and
# runs each for a fixed time from its seed corpus. Any finding fails the run.
# KELVO_FUZZ_SECONDS sets the time per target (default 20).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/clang-fuzz"
seconds=${KELVO_FUZZ_SECONDS:-20}
targets=(fuzz_hex fuzz_hexfile fuzz_blx fuzz_eeprom fuzz_package fuzz_zelko)

if ! command -v clang++ >/dev/null; then
  echo "clang++ not found: fuzz targets not built" >&2
  exit 77
fi

# Everything compiled here carries coverage and the sanitizers; the targets
# add the libFuzzer main. Qt needs position-independent code.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -DKELVO_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
  -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for target in "${targets[@]}"; do
  # New inputs go to a scratch folder so the checked-in seeds stay as they are.
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  # The file converter shares the HEX parser's seeds and dictionary.
  seeds=${target%file}
  dict=()
  [[ -f "$root/fuzz/$seeds.dict" ]] && dict=("-dict=$root/fuzz/$seeds.dict")
  echo "== $target (${seconds}s)"
  log="$build/fuzz/$target.log"
  status=0
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz/$target-" "${dict[@]}" \
    "$scratch" "$root/fuzz/corpus/$seeds" >"$log" 2>&1 || status=$?
  rm -rf "$scratch"
  trap - EXIT
  if [[ $status -ne 0 ]]; then
    tail -n 60 "$log" >&2
    echo "$target: finding (exit $status), input saved as $build/fuzz/$target-*" >&2
    exit 1
  fi
  grep -E '^(#[0-9]+.*DONE|Done|stat::number_of_executed_units)' "$log" || true
done
echo "fuzz: no findings"
