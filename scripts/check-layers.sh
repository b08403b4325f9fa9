#!/usr/bin/env bash
# Fails when a file includes a header of a folder its folder may not use.
# One folder is one layer and one library; dependencies point down only
# (docs/architecture.md). Run by the build and by ./test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

# layer  folder            the folders below it that it may use (emulators:
#                          the stand-in programmers, apart from the layers)
table='
1  platform          -
2  production        platform
2  images            production platform
2  update            platform
3  vireo             production platform
3  zelko             production images platform
4  station           vireo zelko production images update platform
5  widgets           update platform
5  records           station platform
5  workbench/vireo   records station widgets production images update platform
5  workbench/zelko   records station widgets production images update platform
6  app               emulators workbench/vireo workbench/zelko records widgets station vireo zelko production images update platform
6  tools             station vireo zelko production images update platform
-  emulators         -
'

status=0
while read -r layer folder uses; do
  [ -n "$folder" ] || continue
  [ -d "$folder" ] || { echo "check-layers: the table names $folder, which is missing" >&2; status=1; continue; }
  allowed=" $folder ${uses/-/} "
  while IFS= read -r hit; do
    file=${hit%%:*}
    header=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${hit#*:}")
    [[ $header == */* ]] || continue # the folder's own or a generated header
    target=${header%/*}
    if [[ $allowed != *" $target "* ]]; then
      echo "$file: may not include \"$header\" (layer $layer, $folder: see docs/architecture.md)" >&2
      status=1
    fi
  done < <(grep -rHE '^\s*#\s*include\s+"' --include='*.h' --include='*.cpp' "$folder" || true)
done <<<"$table"
exit $status
