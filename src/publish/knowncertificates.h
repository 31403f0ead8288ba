#pragma once

#include <QByteArray>
#include <QString>

#include "failure.h"

/// The self-signed server certificates the user accepted: an owner-only file in the program
/// home, one line per server, "host:port pin fingerprint".
namespace KnownCertificates {

/// The SHA-256 fingerprint of a certificate (DER), as the user is shown it: "AB:CD:...".
QString fingerprintOf(const QByteArray &der);
/// The pin of a public key (DER SubjectPublicKeyInfo): "sha256//" + base64 of its SHA-256.
QString pinOf(const QByteArray &spki);
/// The pin accepted earlier for hostPort, else "".
QString rememberedPin(const QString &knownPath, const QString &hostPort);
/// The fingerprint of the certificate accepted earlier for hostPort, else "".
QString rememberedFingerprint(const QString &knownPath, const QString &hostPort);
/// Makes this certificate hostPort's accepted one (replacing one accepted before), the file
/// rewritten whole and owner-only.
Result<void> remember(const QString &knownPath,
                      const QString &hostPort,
                      const QString &pin,
                      const QString &fingerprint);

} // namespace KnownCertificates
