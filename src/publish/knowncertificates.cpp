/*
 * Reads and rewrites the accepted-certificates file, one server per line, fields split on single
 * spaces. Lookups take the first line whose first field equals hostPort; remember rebuilds the
 * whole text without hostPort's old line and writes it back owner-only.
 */
#include "knowncertificates.h"

#include <QCryptographicHash>
#include <QFile>

#include "filename.h"
#include "safefile.h"

namespace KnownCertificates {

QString fingerprintOf(const QByteArray &der)
{
    // toHex(':') gives lowercase pairs such as "ab:cd"; toUpper turns them into the shown "AB:CD".
    return QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex(':'))
        .toUpper();
}

QString pinOf(const QByteArray &spki)
{
    return QStringLiteral("sha256//")
        + QString::fromLatin1(
               QCryptographicHash::hash(spki, QCryptographicHash::Sha256).toBase64());
}

namespace {

/// The fields of hostPort's line ("host:port pin fingerprint"), or nothing.
QList<QByteArray> rememberedLine(const QString &knownPath, const QString &hostPort)
{
    QFile file;
    if (!FileName::open(file, knownPath)) {
        return {};
    }
    while (!file.atEnd()) {
        const QList<QByteArray> parts = file.readLine().trimmed().split(' ');
        // A line needs at least a name and a pin to count, and the first match wins.
        if (parts.size() >= 2 && QString::fromUtf8(parts[0]) == hostPort) {
            return parts;
        }
    }
    return {};
}

} // namespace

QString rememberedPin(const QString &knownPath, const QString &hostPort)
{
    // value(1) gives an empty array when no line matched, so the result is "".
    return QString::fromLatin1(rememberedLine(knownPath, hostPort).value(1));
}

QString rememberedFingerprint(const QString &knownPath, const QString &hostPort)
{
    return QString::fromLatin1(rememberedLine(knownPath, hostPort).value(2));
}

Result<void> remember(const QString &knownPath,
                      const QString &hostPort,
                      const QString &pin,
                      const QString &fingerprint)
{
    QByteArray text;
    const QByteArray old = FileName::readAll(knownPath).valueOr(QByteArray());
    for (const QByteArray &line : old.split('\n')) {
        const QByteArray host = line.trimmed().split(' ').value(0);
        // Blank lines are dropped too, and the server's earlier line is removed so it keeps one
        // line.
        if (!line.trimmed().isEmpty() && QString::fromUtf8(host) != hostPort) {
            text += line + '\n';
        }
    }
    text += hostPort.toUtf8() + ' ' + pin.toLatin1() + ' ' + fingerprint.toLatin1() + '\n';
    return writeOwnerOnly(knownPath, text);
}

} // namespace KnownCertificates
