#!/usr/bin/env bash
# Signs the demo update server's installer and firmware with the DEMO key,
# as a publisher signs a release with its own key:
#   emulators/demo-update/sign-demo.sh [path/to/kelvo-tool]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-$here/../../build/tools/kelvo-tool}
for file in root/Client/KelvoProgrammer-demo-installer.txt \
  root/Vireo/1/vireo_firmware_1.4.3.bin root/Zelko/zelko_firmware_1.3.6.bin; do
  "$tool" sign --key "$here/keys/DEMO-ONLY-update-key.pem" "$here/$file"
done
