#!/usr/bin/env bash
# Fails when a folder includes a header of a folder it may not use (the
# table in the README's layout section). Run by the build.
set -euo pipefail
cd "$(dirname "$0")/.."

# folder: the project folders (or single headers) its includes may name
allowed() {
  case "$1" in
    platform) echo "platform/" ;;
    production | images | update) echo "platform/ $1/" ;;
    vireo/link) echo "vireo/link/ production/ platform/" ;;
    station) echo "station/ vireo/link/ zelko/zelkoprotocol.h zelko/zelkoimage.h production/ images/ platform/" ;;
    vireo/workbench) echo "vireo/workbench/ vireo/link/ station/ update/ production/ images/ platform/ app/floatball.h app/sidepanel.h app/workbenchoutput.h" ;;
    zelko) echo "zelko/ station/ update/ production/ images/ platform/ app/floatball.h app/sidepanel.h app/workbenchoutput.h" ;;
    tools) echo "tools/ station/ vireo/link/ zelko/zelkoprotocol.h zelko/zelkoimage.h update/ production/ images/ platform/" ;;
    emulators) echo "emulators/" ;;
  esac
}

status=0
for folder in platform production images update vireo/link station vireo/workbench zelko tools emulators; do
  [ -d "$folder" ] || continue
  read -r -a ok <<<"$(allowed "$folder")"
  while IFS= read -r hit; do
    file=${hit%%:*}
    header=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${hit#*:}")
    [[ $header == */* ]] || continue # the folder's own or a generated header
    pass=0
    for prefix in "${ok[@]}"; do
      [[ $header == "$prefix"* ]] && pass=1
    done
    if [ $pass -eq 0 ]; then
      echo "$file: may not include \"$header\" (see the README's layout section)" >&2
      status=1
    fi
  done < <(grep -rHE '^\s*#\s*include\s+"' --include='*.h' --include='*.cpp' "$folder" || true)
done
exit $status
