#pragma once

#include <functional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include "librarycontext.h"

class BuilderProgress;

/// The question asked when an album has no records, for the prompt dialog in mode "categorize".
QString categorizeQuestionText();

/// Brings an album's catalogue records in line with the photos in its folder (no subfolders).
///
/// An album without records: askCategorize() is called (true = OK). OK catalogues the whole album
/// (progress through progress) and returns true; anything else writes nothing and returns false.
///
/// An album with records, matched by file name the way catalogueNameCaseSensitivity() says:
/// a photo without record gets one; a photo whose last-modified date or minute differs from its
/// record's gets its record rewritten in place (new date, time and thumbnail; the imgID stays);
/// records of files no longer in the folder and every record of a name beyond its oldest are
/// deleted. All of it is one batch, and no other record changes. Returns true.
///
/// Returns false (the caller then builds the page from the folder) when the album folder is
/// missing or unreadable (its records are kept: the media may only be unmounted), when the
/// catalogue cannot be opened or read, or when its changes could not be written: the failure is
/// logged as "modMain - DatabaseSyncAndRead". Nothing is shown to the user.
bool DatabaseSyncAndRead(const LibraryContext &context,
                         const QString &albumPath,
                         const std::function<bool()> &askCategorize,
                         BuilderProgress *progress = nullptr);

/// What a sync of an album with records changed in them.
struct AlbumSyncOutcome
{
    /// The records were brought in line with the folder (false: nothing was written, the
    /// failure is logged as "modMain - DatabaseSyncAndRead").
    bool ok = false;
    /// Records added for photos new in the folder.
    int added = 0;
    /// Records rewritten in place for photos changed on disk: imgID and the new date
    /// ("MM/dd/yyyy").
    QHash<qint64, QString> refreshed;
    /// Records deleted (files gone, names recorded twice).
    QList<qint64> deleted;

    /// Whether the album's page gained or lost cells.
    bool changesCells() const { return added > 0 || !deleted.isEmpty(); }
};

/// DatabaseSyncAndRead for an album known to have records, without any question and without
/// letting window messages run: safe on a worker thread.
/// An album whose records are gone meanwhile is left alone (ok, nothing changed).
AlbumSyncOutcome syncAlbumRecords(LibraryContext context, const QString &albumPath);

/// The sync of an opened album, run on a worker thread while its page is already shown. It
/// holds values only (the context, the album path), so the page that started it may close at
/// any time; the records are written whole or not at all either way. finished() is emitted on
/// the thread that owns the job, once, unless the job was destroyed first.
class AlbumSyncJob : public QObject
{
    Q_OBJECT

public:
    AlbumSyncJob(const LibraryContext &context,
                 const QString &albumPath,
                 QObject *parent = nullptr);

    QString albumPath() const { return m_albumPath; }
    /// Starts the sync; does nothing when it runs already.
    void start();
    bool isRunning() const;

Q_SIGNALS:
    void finished(const AlbumSyncOutcome &outcome);

private:
    LibraryContext m_context;
    QString m_albumPath;
    bool m_running = false;
};
