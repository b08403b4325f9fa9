#!/bin/sh
# A gang of 16 paced emulated programmers with its records written to disk
# against the same gang with the records left out, quiet and with the disk
# busy. Runs the two programs in turn and prints the ratio of the 16-gang's
# median times.
#   bench/bench_gang_records.sh [BUILD_DIR] [FOLDER]
# FOLDER: where the database goes (default: a temporary folder); put it on
# the disk the station would use.
set -eu
build=${1:-build}
folder=${2:-}
sixteen() { "$@" | awk '/^ *16 programmer/ { print $3 }'; }
for mode in "" --busy; do
    on=$(sixteen "$build/bench/bench_gang" $mode $folder)
    off=$(sixteen "$build/bench/bench_gang_norecords" $mode $folder)
    echo "16 programmers${mode:+ ($mode)}: records on $on ms, off $off ms," \
        "ratio $(awk -v a="$on" -v b="$off" 'BEGIN { printf "%.3f", a / b }')"
done
