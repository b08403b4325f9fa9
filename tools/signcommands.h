// The publisher's commands of kelvo-tool: making the update signing key
// pair and signing a file for the update server.
#pragma once

#include "commands.h"

namespace KelvoTool {

// keygen [-o NAME]: writes NAME.pem (private key, owner-only) and
// NAME.pub.pem, never over an existing file, and prints the public key as
// Base64 with where it goes: the build's KELVO_UPDATE_PUBLIC_KEY or the
// station's root-owned trust file.
int keygen(const QStringList &arguments, Console &io);
// sign --key PRIVATE.pem FILE: writes FILE.sig, the 64-byte Ed25519
// signature the tool checks before it uses a download.
int sign(const QStringList &arguments, Console &io);

} // namespace KelvoTool
