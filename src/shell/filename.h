#pragma once

#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QUrl>

#include "failure.h"

/// File names as the file system holds them: bytes, usually but not always UTF-8.
///
/// The program keeps a name as a QString. A name that is valid UTF-8 becomes its text; every
/// byte that is not part of a valid UTF-8 sequence becomes the lone surrogate U+DC00 + byte
/// (U+DC80..U+DCFF), which no valid UTF-8 ever decodes to. toBytes() turns such a string back
/// into exactly the bytes it came from, so "Caf\xe9.jpg" and "x\xff.jpg" open, rename and move
/// like any other name, and "x\xff.jpg" and "x\xef\xbf\xbd.jpg" stay two names.
///
/// Every place a name crosses to or from the file system goes through this namespace; Qt's own
/// file classes re-encode names as UTF-8 and lose such bytes, so files are opened here by their
/// bytes and handed to Qt as descriptors.
namespace FileName {

/// The program's string for a name or path as the file system gives it. Never fails; empty
/// bytes give the empty string.
QString fromBytes(QByteArrayView bytes);
/// The bytes of a name or path for the file system: the very bytes fromBytes() was given. A
/// lone surrogate that no name decodes to (outside U+DC80..U+DCFF) is written as U+FFFD.
QByteArray toBytes(QStringView name);
/// The name as shown to the user (labels, log lines): each byte that is not UTF-8 shows as
/// the replacement character U+FFFD. Two names may look the same; never use this to find a file.
QString display(QStringView name);
/// Whether the name holds bytes that are not UTF-8.
bool hasRawBytes(QStringView name);
/// Whether a name handed to us (typed by the user, given by a card, a server or a link) is one
/// plain name inside a folder: not empty, not "." or "..", no "/" and no control character
/// (NUL included). Every such name passes this one check before it is joined to a path.
bool isPlainName(QStringView name);
/// A file: address of the path (made absolute) that leads to its very bytes (QUrl::fromLocalFile
/// would re-encode them), for handing a written page to the browser.
QUrl toUrl(const QString &path);

/// The name as text any database stores: valid Unicode, one text per name (two names that
/// differ only in raw bytes stay two texts), and a UTF-8 name is stored unchanged. A raw byte
/// is written as U+F8FF and two upper-case hex digits; U+F8FF itself is written twice.
QString toStored(QStringView name);
/// The name toStored() gave the text for. Text that was not made by toStored() (an older
/// record holding U+F8FF) keeps its characters.
QString fromStored(QStringView text);

/// What the file system says about a path (links followed).
struct Status
{
    bool isFile = false;
    bool isDir = false;
    qint64 size = 0;
    /// Modification time, in local time as the catalogue dates photos.
    QDateTime modified;
};
/// The status of the path, or nothing when it does not exist or cannot be looked at.
std::optional<Status> status(const QString &path);
/// Whether anything (a dangling link included) has this name.
bool exists(const QString &path);
bool isDir(const QString &path);
/// Whether this process may write the file (or create files in the folder).
bool isWritable(const QString &path);
/// Whether the folder can be listed and entered.
bool isReadableDir(const QString &path);

/// Opens the file by its bytes and hands the descriptor to file, which closes it. mode is
/// ReadOnly, or WriteOnly/ReadWrite on an existing file (never created or truncated here).
/// Failures: 53 missing, 76 folder missing, 70 refused, 75 a folder or other error.
Result<void> open(QFile &file, const QString &path, QIODevice::OpenMode mode = QIODevice::ReadOnly);
/// The whole content of the file.
Result<QByteArray> readAll(const QString &path);
/// Deletes the file (not a folder). 53 when missing.
Result<void> remove(const QString &path);

} // namespace FileName
