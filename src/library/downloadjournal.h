#pragma once

#include <memory>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include "failure.h"

struct CatalogueServer;

/// One photo a download copied from a card into an album and verified.
struct JournalEntry
{
    /// The card's identity (CardIdentity::key).
    QString cardKey;
    /// Where the photo lies on the card, from the card's root, folders separated by "/".
    QString cardPath;
    qint64 size = 0;
    /// The photo's modification time on the card (milliseconds kept).
    QDateTime modified;
    /// SHA-256 of the content, as the verified copy computed it (32 bytes).
    QByteArray hash;
    /// The album folder the copy went to.
    QString albumPath;
    /// When the copy was verified.
    QDateTime downloaded;

    bool operator==(const JournalEntry &other) const;
};

/// Which photos each card already gave us: one record per photo a download copied and verified,
/// kept in the catalogue's database (the file, or the shared catalogue on a server, where every
/// computer of the household sees the cards the others downloaded). Records are only ever added;
/// a photo downloaded again gets a second record.
///
/// One object owns one connection of its own and is used on the thread that opened it. Every
/// operation returns its failure instead of logging it. Paths and keys are bound parameters, so
/// any character (and a name's bytes that are not UTF-8) is stored and matched as it is.
class DownloadJournal
{
public:
    /// Opens the journal in the catalogue file at path, making the file (owner-only) and the
    /// journal's table when they are missing. A locked file is waited for up to busyTimeoutMs.
    /// A file that cannot hold the table (read-only and without it, corrupt) is failure 3146.
    static Result<std::unique_ptr<DownloadJournal>> openFile(const QString &path,
                                                             int busyTimeoutMs = 5000);
    /// Opens the journal in the shared catalogue, making its table when missing. Album paths
    /// pass through the server's path map. A write waits at most lockTimeoutMs for a lock.
    static Result<std::unique_ptr<DownloadJournal>> openServer(const CatalogueServer &server,
                                                               int lockTimeoutMs = 5000);

    ~DownloadJournal();
    DownloadJournal(const DownloadJournal &) = delete;
    DownloadJournal &operator=(const DownloadJournal &) = delete;

    /// Records the entries in one transaction: afterwards the journal holds all of them or, on
    /// any failure (a kill of the program included), none. An entry without card key, card path
    /// or a 32-byte hash, or with a card path that leaves the card ("..", a leading "/"), is
    /// failure 5 and nothing is written. An empty list writes nothing.
    Result<void> record(const QList<JournalEntry> &entries);

    /// Groups the following add() calls into one transaction, until commitBatch() or
    /// rollbackBatch(); what is added is seen by nobody, and lost with the program, until
    /// committed. Batches do not nest (failure 5).
    Result<void> beginBatch();
    /// Adds one entry: to the open batch, or as a transaction of its own. Refuses what record()
    /// refuses.
    Result<void> add(const JournalEntry &entry);
    Result<void> commitBatch();
    void rollbackBatch();
    bool isInBatch() const;

    /// Every record of the card, oldest first.
    Result<QList<JournalEntry>> cardEntries(const QString &cardKey);

    /// Whether the entry may be recorded (see record()).
    static bool isRecordable(const JournalEntry &entry);

private:
    struct Private;
    explicit DownloadJournal(std::unique_ptr<Private> d);
    Result<void> prepareTable();

    std::unique_ptr<Private> d;
};
