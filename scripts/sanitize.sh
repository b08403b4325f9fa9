#!/usr/bin/env bash
# Builds the tests with a sanitizer in a folder of its own and runs them. Any
# report fails the run.
#   scripts/sanitize.sh address   AddressSanitizer + UndefinedBehaviorSanitizer, every test
#   scripts/sanitize.sh thread    ThreadSanitizer, the tests labelled "threads"
# Only the test programs and what they link are built (clang++, -O1, no
# benchmarks, no fuzz targets), into $KELVO_BUILD_DIR/asan or .../tsan
# (KELVO_BUILD_DIR defaults to ./build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
base=${KELVO_BUILD_DIR:-$root/build}
supp="$root/scripts/sanitizers"

case "${1:-}" in
address)
  build="$base/asan"
  flags="-fsanitize=address,undefined -fno-sanitize-recover=all"
  select=(-LE fuzz)
  ;;
thread)
  build="$base/tsan"
  flags="-fsanitize=thread"
  select=(-L threads)
  ;;
*)
  echo "usage: $0 address|thread" >&2
  exit 2
  ;;
esac

if ! command -v clang++ >/dev/null || ! command -v ninja >/dev/null; then
  echo "clang++ or ninja not found: run scripts/install-deps.sh --tests" >&2
  exit 1
fi

# Debug keeps Q_ASSERT and our own asserts; -O1 -g1 keeps the build and the
# run fast with line numbers in the stacks. Qt needs position-independent code.
# Ninja builds the selected programs side by side.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
  -DCMAKE_CXX_FLAGS="$flags -fno-omit-frame-pointer" >/dev/null

# The selected tests' programs: a test named after a target runs that target
# (kelvo_add_test names each test after its program).
mapfile -t targets < <(comm -12 \
  <(cd "$build" && ctest -N "${select[@]}" | sed -n 's/^ *Test *#[0-9]*: //p' | sort) \
  <(ninja -C "$build" -t targets all | sed -n 's/^\([^/:]*\): phony$/\1/p' | sort))
if [ ${#targets[@]} -eq 0 ]; then
  echo "no tests selected" >&2
  exit 1
fi
echo "== $1 sanitizer: building ${#targets[@]} test programs in $build"
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$supp/tsan.supp:print_suppressions=0"
cd "$build"
# A test's environment property adds to this environment, so the options
# above reach every test.
ctest --output-on-failure -j "$(nproc)" "${select[@]}"
