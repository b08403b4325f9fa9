#!/usr/bin/env bash
# Builds the Debian package with CPack in the build folder ($KELVO_BUILD_DIR,
# default ./build; configured and built by scripts/build.sh when it lacks the
# programs) and checks its contents: every file the installed program needs
# is there, and nothing of the demo, the emulators or the tests; then
# packaging/check-install.sh checks it as installed. Prints the package's
# path; its debug symbols are kelvoprogrammer-dbgsym_*.ddeb beside it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${KELVO_BUILD_DIR:-$root/build}")

if [ ! -x "$build/app/kelvo-programmer" ] || [ ! -x "$build/tools/kelvo-tool" ]; then
  echo "Building in $build first" >&2
  KELVO_BUILD_DIR=$build "$root/scripts/build.sh" >&2
fi
cd "$build"
rm -f kelvoprogrammer_*.deb kelvoprogrammer-dbgsym_*.ddeb
cpack -G DEB >/dev/null
deb=$(ls kelvoprogrammer_*.deb)
contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||')

status=0
for path in /opt/kelvoprogrammer/kelvo-programmer /opt/kelvoprogrammer/kelvo-tool \
  /opt/kelvoprogrammer/updataFlag /opt/kelvoprogrammer/VireoCfg /opt/kelvoprogrammer/temp \
  /opt/kelvoprogrammer/touchParam /opt/kelvoprogrammer/hexFile /opt/kelvoprogrammer/NONPARAM \
  /usr/bin/kelvo-programmer /usr/bin/kelvo-tool \
  /usr/share/applications/kelvoprogrammer.desktop \
  /usr/share/icons/hicolor/scalable/apps/kelvoprogrammer.svg \
  /usr/share/bash-completion/completions/kelvo-tool \
  /lib/udev/rules.d/70-kelvo-vireo.rules; do
  grep -qx "$path" <<<"$contents" || { echo "$deb: missing $path" >&2; status=1; }
done
if grep -E 'demo|emulator|screenshots|tst_|bench_|fuzz_|^/usr/local' <<<"$contents" >&2; then
  echo "$deb: holds files that are not the installed program's" >&2
  status=1
fi
dpkg-deb -f "$deb" Depends | grep -q libhidapi-hidraw0 || { echo "$deb: no run-time dependencies" >&2; status=1; }
"$root/packaging/check-install.sh" "$deb" >&2 || status=1
[ $status -eq 0 ] && echo "$build/$deb"
exit $status
