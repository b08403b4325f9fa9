// The publisher's commands of kelvo-tool: making the update signing key
// pair and signing a file for the update server.
#pragma once

#include "commands.h"

namespace KelvoTool {

// keygen [-o NAME]: writes NAME.pem (private key, owner-only) and
// NAME.pub.pem, never over an existing file, and prints the public key in
// the form of the "/updata/publicKey" setting.
int keygen(const QStringList &arguments, Console &io);
// sign --key PRIVATE.pem FILE: writes FILE.sig, the 64-byte Ed25519
// signature the tool checks before it uses a download.
int sign(const QStringList &arguments, Console &io);

} // namespace KelvoTool
