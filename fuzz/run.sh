#!/usr/bin/env bash
# Builds every libFuzzer target (each fuzz/fuzz_*.cpp, a target of the same
# name in fuzz/CMakeLists.txt) with clang++ (ASan + UBSan) in
# $KELVO_BUILD_DIR/clang-fuzz (KELVO_BUILD_DIR defaults to ./build) and runs
# each briefly from its seeds in corpus/<target>.
# Any finding fails the run.
#   KELVO_FUZZ_SECONDS  time per target (default 5)
#   KELVO_FUZZ_TOTAL    bound on the time of all targets together (default 120);
#                       each gets at most its share of it
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${KELVO_BUILD_DIR:-$root/build}/clang-fuzz"
seconds=${KELVO_FUZZ_SECONDS:-5}
total=${KELVO_FUZZ_TOTAL:-120}

if ! command -v clang++ >/dev/null || ! command -v ninja >/dev/null; then
  echo "clang++ or ninja not found: fuzz targets not built" >&2
  exit 77
fi

# Every fuzz_*.cpp here is a target of fuzz/CMakeLists.txt of the same name.
mapfile -t targets < <(cd "$root/fuzz" && ls fuzz_*.cpp | sed 's/\.cpp$//')

# Everything compiled here carries coverage and the sanitizers; the targets
# add the libFuzzer main. Qt needs position-independent code. Ninja builds
# the targets side by side (a folder from an older run with another
# generator is made anew).
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -G Ninja -DKELVO_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
  -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

share=$((total / ${#targets[@]}))
[ "$share" -lt "$seconds" ] && seconds=$((share > 0 ? share : 1))

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in "${targets[@]}"; do
  # The file converter shares the HEX parser's seeds and dictionary.
  seeds=$target
  [ "$target" = fuzz_hexfile ] && seeds=fuzz_hex
  corpus=()
  [[ -d "$root/fuzz/corpus/$seeds" ]] && corpus=("$root/fuzz/corpus/$seeds")
  dict=()
  [[ -f "$root/fuzz/$seeds.dict" ]] && dict=("-dict=$root/fuzz/$seeds.dict")
  # New inputs go to a scratch folder so the checked-in seeds stay as they are.
  rm -rf "${scratch:?}"/* && mkdir -p "$scratch/$target"
  echo "== $target (${seconds}s)"
  log="$build/fuzz/$target.log"
  status=0
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz/$target-" "${dict[@]}" \
    "$scratch/$target" "${corpus[@]}" >"$log" 2>&1 || status=$?
  if [[ $status -ne 0 ]]; then
    tail -n 60 "$log" >&2
    echo "$target: finding (exit $status), input saved as $build/fuzz/$target-*" >&2
    exit 1
  fi
  grep -E '^(#[0-9]+.*DONE|Done|stat::number_of_executed_units)' "$log" || true
done
echo "fuzz: ${#targets[@]} targets, no findings"
