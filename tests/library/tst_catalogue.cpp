#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include "catalogue.h"
#include "cataloguebuilder.h"
#include "catalogueengines.h"
#include "imageman.h"
#include "libraryfixture.h"
#include "picturemaker.h"
#include "settingsstore.h"

using namespace Qt::StringLiterals;

namespace {

const std::pair<CatalogueEngine, QString> kEngines[] = {
    {CatalogueEngine::SQLite, u"sqlite"_s},
    {CatalogueEngine::PostgreSQL, u"postgresql"_s},
};

CatalogueEntry entry(const QString &path, const QString &name, const QByteArray &image = {})
{
    return {path, name, u"02/03/2004"_s, u"14:05"_s, image};
}

QStringList names(const QList<CatalogueRecord> &records)
{
    QStringList out;
    for (const CatalogueRecord &r : records) {
        out.append(r.imgName);
    }
    return out;
}

/// The value of TIFF tag 259 (compression) of the first directory, or -1.
int tiffCompression(const QByteArray &tiff)
{
    if (tiff.size() < 8) {
        return -1;
    }
    const bool little = tiff.startsWith("II");
    auto u16 = [&](qsizetype at) -> quint32 {
        const auto b0 = quint8(tiff.at(at));
        const auto b1 = quint8(tiff.at(at + 1));
        return little ? (b0 | b1 << 8) : (b1 | b0 << 8);
    };
    auto u32 = [&](qsizetype at) -> quint32 {
        return little ? (u16(at) | u16(at + 2) << 16) : (u16(at) << 16 | u16(at + 2));
    };
    const quint32 ifd = u32(4);
    if (ifd + 2 > quint32(tiff.size())) {
        return -1;
    }
    const quint32 entries = u16(ifd);
    for (quint32 i = 0; i < entries; ++i) {
        const qsizetype at = ifd + 2 + i * 12;
        if (at + 12 > tiff.size()) {
            return -1;
        }
        if (u16(at) == 259) {
            return int(u16(at + 8));
        }
    }
    return -1;
}

/// Makes a file read-only even for root (immutable), and undoes it on destruction.
class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(const QString &path)
        : m_path(path)
    {
        QFile::setPermissions(path,
                              QFileDevice::ReadOwner | QFileDevice::ReadGroup
                                  | QFileDevice::ReadOther);
        if (geteuid() == 0) {
            m_immutable = QProcess::execute(u"chattr"_s, {u"+i"_s, path}) == 0;
            m_ok = m_immutable;
        } else {
            m_ok = true;
        }
    }
    ~ReadOnlyFile()
    {
        if (m_immutable) {
            QProcess::execute(u"chattr"_s, {u"-i"_s, m_path});
        }
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    bool ok() const { return m_ok; }

private:
    QString m_path;
    bool m_immutable = false;
    bool m_ok = false;
};

} // namespace

class TestCatalogue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void createsTheFileTheTableAndTheIndex()
    {
        LibraryFixture f;
        const QString path = f.home.values().cataloguePath();
        QVERIFY(!QFile::exists(path));
        {
            auto opened = openCatalogue(path);
            QVERIFY(opened.ok());
            QVERIFY(opened.value()->addRecord(entry(u"/a"_s, u"x.jpg"_s)).ok());
        }
        QVERIFY(QFile::exists(path));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"inspect"_s);
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(u"PRAGMA table_info(Images)"_s));
            QStringList columns;
            while (q.next()) {
                columns.append(q.value(1).toString() + u' ' + q.value(2).toString());
            }
            QCOMPARE(columns,
                     QStringList({u"imgID INTEGER"_s,
                                  u"imgName TEXT"_s,
                                  u"imgPath TEXT"_s,
                                  u"Image BLOB"_s,
                                  u"imgDate TEXT"_s,
                                  u"imgTime TEXT"_s,
                                  u"intPromo INTEGER"_s}));
            QVERIFY(q.exec(u"PRAGMA index_info(idxImagesPathName)"_s));
            QStringList indexed;
            while (q.next()) {
                indexed.append(q.value(2).toString());
            }
            QCOMPARE(indexed, QStringList({u"imgPath"_s, u"imgName"_s}));
        }
        QSqlDatabase::removeDatabase(u"inspect"_s);
        const QList<StoredRecord> stored = f.records();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().intPromo, 0);
        QVERIFY(stored.first().imageIsNull);

        // Opening again keeps what is there.
        auto again = openCatalogue(path);
        QVERIFY(again.ok());
        QCOMPARE(again.value()->albumRecords(u"/a"_s).value().size(), 1);
    }

    void pathsAndNamesAreStoredAndMatchedAsTheyAre_data()
    {
        QTest::addColumn<CatalogueEngine>("engine");
        QTest::addColumn<QString>("album");
        QTest::addColumn<QString>("name");
        for (const auto &[engine, label] : kEngines) {
            const auto row = [&](const char *what) {
                return &QTest::newRow(qPrintable(label + u' ' + QLatin1String(what)));
            };
            *row("apostrophe") << engine << u"/photos/Tom's trip"_s << u"Tom's.jpg"_s;
            *row("hash") << engine << u"/photos/#1 album"_s << u"a#b#c.jpg"_s;
            *row("semicolon") << engine << u"/photos/a;b"_s << u"x;y.jpg"_s;
            *row("ampersand") << engine << u"/photos/Tom & Jerry"_s << u"Tom & Jerry.jpg"_s;
            *row("non-ASCII") << engine << u"/fotos/Ærø Ünïcødé 東京"_s << u"été ß 写真.jpg"_s;
            *row("sql-looking") << engine << u"/x' OR '1'='1"_s
                                << u"'); DROP TABLE Images; --.jpg"_s;
            *row("percent and underscore") << engine << u"/p/100%_a"_s << u"50%_off.jpg"_s;
            *row("question mark and dollar") << engine << u"/p/$1 ?"_s << u"what?$2.jpg"_s;
        }
    }
    void pathsAndNamesAreStoredAndMatchedAsTheyAre()
    {
        QFETCH(CatalogueEngine, engine);
        QFETCH(QString, album);
        QFETCH(QString, name);
        ENGINE_FIXTURE(f, engine);
        auto opened = f.context.openCatalogue();
        QVERIFY(opened.ok());
        Catalogue &c = *opened.value();
        QVERIFY(c.addRecord(entry(album, name)).ok());
        QVERIFY(c.addRecord(entry(u"/photos/other"_s, name)).ok());

        const auto records = c.albumRecords(album);
        QVERIFY(records.ok());
        QCOMPARE(records.value().size(), 1);
        QCOMPARE(records.value().first().imgName, name);
        QCOMPARE(records.value().first().imgPath, album);
        const auto forSync = c.syncRecords(album);
        QVERIFY(forSync.ok());
        QCOMPARE(forSync.value().size(), 1);
        QCOMPARE(forSync.value().first().imgName, name);
        QCOMPARE(forSync.value().first().imgTime, u"14:05"_s);
        QCOMPARE(storedRecords(f.context).size(), 2);
    }

    void albumsThatDifferOnlyInCaseStayApart_data() { addEngineRows(); }
    void albumsThatDifferOnlyInCaseStayApart()
    {
        QFETCH(CatalogueEngine, engine);
        ENGINE_FIXTURE(f, engine);
        auto opened = f.context.openCatalogue();
        QVERIFY(opened.ok());
        Catalogue &c = *opened.value();
        QVERIFY(c.addRecord(entry(u"/p/Trip"_s, u"a.jpg"_s)).ok());
        QVERIFY(c.addRecord(entry(u"/p/trip"_s, u"b.jpg"_s)).ok());
        QVERIFY(c.addRecord(entry(u"/p/trip"_s, u"c.jpg"_s)).ok());
        QCOMPARE(names(c.albumRecords(u"/p/Trip"_s).value()), QStringList({u"a.jpg"_s}));
        QCOMPARE(names(c.albumRecords(u"/p/trip"_s).value()),
                 QStringList({u"b.jpg"_s, u"c.jpg"_s}));
        QCOMPARE(c.syncRecords(u"/p/TRIP"_s).value().size(), 0);
        QVERIFY(sameCatalogueName(u"a.jpg"_s, u"a.jpg"_s));
        QVERIFY(!sameCatalogueName(u"A.jpg"_s, u"a.jpg"_s));
    }

    void albumRecordsComeInNameOrderOldestFirst_data() { addEngineRows(); }
    void albumRecordsComeInNameOrderOldestFirst()
    {
        QFETCH(CatalogueEngine, engine);
        ENGINE_FIXTURE(f, engine);
        auto opened = f.context.openCatalogue();
        QVERIFY(opened.ok());
        Catalogue &c = *opened.value();
        QVERIFY(c.albumRecords(u"/p"_s).value().isEmpty());
        QList<qint64> ids;
        int copy = 0;
        for (const QString &n : {u"b.jpg"_s, u"C.jpg"_s, u"a.jpg"_s, u"A.jpg"_s, u"b.jpg"_s}) {
            const QByteArray picture = "pic-" + n.toUtf8() + QByteArray::number(++copy);
            ids.append(c.addRecord(entry(u"/p"_s, n, picture)).value());
        }
        const QList<CatalogueRecord> records = c.albumRecords(u"/p"_s).value();
        if (engine == CatalogueEngine::SQLite) {
            // The file keeps every record; album sync later keeps the oldest of a name.
            QCOMPARE(names(records),
                     QStringList({u"A.jpg"_s, u"a.jpg"_s, u"b.jpg"_s, u"b.jpg"_s, u"C.jpg"_s}));
            QCOMPARE(records.at(2).imgID, ids.at(0));
            QCOMPARE(records.at(3).imgID, ids.at(4));
        } else {
            // The shared catalogue holds one record per photo: the second one rewrote the first.
            QCOMPARE(names(records), QStringList({u"A.jpg"_s, u"a.jpg"_s, u"b.jpg"_s, u"C.jpg"_s}));
            QCOMPARE(ids.at(4), ids.at(0));
            QCOMPARE(records.at(2).imgID, ids.at(0));
            QCOMPARE(records.at(2).Image, QByteArray("pic-b.jpg5"));
        }
        // The album query's columns: no time, the picture and intPromo.
        QCOMPARE(records.at(0).Image, QByteArray("pic-A.jpg4"));
        QCOMPARE(records.at(0).imgPath, u"/p"_s);
        QCOMPARE(records.at(0).imgDate, u"02/03/2004"_s);
        QVERIFY(records.at(0).imgTime.isEmpty());
        QCOMPARE(records.at(0).intPromo, 0);
        QCOMPARE(names(c.syncRecords(u"/p"_s).value()), names(records));

        // The page's listing: the same records in the same order without their pictures, which
        // come by id; records of other albums play no part.
        QVERIFY(c.addRecord(entry(u"/elsewhere"_s, u"a.jpg"_s, "other")).ok());
        QList<CatalogueRecord> listed;
        const Result<qsizetype> rows =
            c.albumListing(u"/p"_s, [&listed](CatalogueRecord &r, bool hasPicture) {
                listed.append(r);
                return hasPicture;
            });
        QCOMPARE(rows.value(), records.size());
        QCOMPARE(names(listed), names(records));
        QList<qint64> wanted;
        for (qsizetype i = 0; i < listed.size(); ++i) {
            QCOMPARE(listed.at(i).imgID, records.at(i).imgID);
            QCOMPARE(listed.at(i).imgPath, u"/p"_s);
            QVERIFY(listed.at(i).Image.isEmpty());
            wanted.append(listed.at(i).imgID);
        }
        QCOMPARE(c.albumRecordCount(u"/p"_s).value(), records.size());
        wanted.append(ids.last() + 1000);
        const QHash<qint64, QByteArray> pictures = c.pictures(wanted).value();
        QCOMPARE(pictures.size(), records.size());
        for (const CatalogueRecord &r : records) {
            QCOMPARE(pictures.value(r.imgID), r.Image);
        }

        // Letters beyond ASCII fold too, as on the folder page ("Éb" after "éa").
        QVERIFY(c.addRecord(entry(u"/q"_s, u"Éb.jpg"_s)).ok());
        QVERIFY(c.addRecord(entry(u"/q"_s, u"éa.jpg"_s)).ok());
        QCOMPARE(names(c.albumRecords(u"/q"_s).value()), QStringList({u"éa.jpg"_s, u"Éb.jpg"_s}));
        QVERIFY(albumNameLess(u"éa.jpg"_s, u"Éb.jpg"_s));
    }

    void recordsAreFoundRewrittenMovedAndDeletedById_data() { addEngineRows(); }
    void recordsAreFoundRewrittenMovedAndDeletedById()
    {
        QFETCH(CatalogueEngine, engine);
        ENGINE_FIXTURE(f, engine);
        auto opened = f.context.openCatalogue();
        QVERIFY(opened.ok());
        Catalogue &c = *opened.value();
        const qint64 id = c.addRecord(entry(u"/p"_s, u"a.jpg"_s, "abc")).value();
        const qint64 other = c.addRecord(entry(u"/p"_s, u"b.jpg"_s, "xyz")).value();

        auto found = c.findRecord(id);
        QVERIFY(found.ok() && found.value().has_value());
        QCOMPARE(found.value()->imgName, u"a.jpg"_s);
        QCOMPARE(found.value()->Image, QByteArray("abc"));
        QVERIFY(c.findRecord(9999).value() == std::nullopt);

        QVERIFY(c.updateRecord(id, {u"/p"_s, u"a.jpg"_s, u"12/31/2010"_s, u"23:59"_s, {}}).ok());
        QVERIFY(c.setRecordPath(other, u"/q/it's"_s).ok());
        QList<StoredRecord> stored = storedRecords(f.context);
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored.at(0).imgID, id);
        QCOMPARE(stored.at(0).imgDate, u"12/31/2010"_s);
        QCOMPARE(stored.at(0).imgTime, u"23:59"_s);
        QVERIFY(stored.at(0).imageIsNull);
        QCOMPARE(stored.at(1).imgPath, u"/q/it's"_s);
        QCOMPARE(stored.at(1).Image, QByteArray("xyz"));

        QVERIFY(c.deleteRecord(id).ok());
        QCOMPARE(storedRecords(f.context).size(), 1);
        QCOMPARE(c.deleteRecord(id).failure().number, FailureNumber::NoCurrentRecord);
        QCOMPARE(c.updateRecord(id, entry(u"/p"_s, u"a.jpg"_s)).failure().number,
                 FailureNumber::NoCurrentRecord);
        QCOMPARE(c.setRecordPath(id, u"/x"_s).failure().number, FailureNumber::NoCurrentRecord);
    }

    void aBatchIsKeptOnlyWhenCommitted_data() { addEngineRows(); }
    void aBatchIsKeptOnlyWhenCommitted()
    {
        QFETCH(CatalogueEngine, engine);
        ENGINE_FIXTURE(f, engine);
        auto opened = f.context.openCatalogue();
        QVERIFY(opened.ok());
        Catalogue &c = *opened.value();
        {
            CatalogueBatch batch(c);
            QVERIFY(batch.started().ok());
            QVERIFY(c.addRecord(entry(u"/p"_s, u"dropped.jpg"_s)).ok());
        }
        QCOMPARE(storedRecords(f.context).size(), 0);
        {
            CatalogueBatch batch(c);
            QVERIFY(c.addRecord(entry(u"/p"_s, u"kept.jpg"_s)).ok());
            {
                CatalogueBatch inner(c);
                QVERIFY(c.addRecord(entry(u"/p"_s, u"inner.jpg"_s)).ok());
                QVERIFY(inner.commit().ok());
            }
            QVERIFY(c.isInBatch());
            QVERIFY(batch.commit().ok());
        }
        QCOMPARE(storedRecords(f.context).size(), 2);
        QVERIFY(!c.isInBatch());
    }

    void eachCatalogueHasItsOwnConnection_data() { addEngineRows(); }
    void eachCatalogueHasItsOwnConnection()
    {
        QFETCH(CatalogueEngine, engine);
        ENGINE_FIXTURE(f, engine);
        const QStringList before = QSqlDatabase::connectionNames();
        {
            auto a = f.context.openCatalogue();
            auto b = f.context.openCatalogue();
            QVERIFY(a.ok() && b.ok());
            QVERIFY(a.value()->addRecord(entry(u"/p"_s, u"a.jpg"_s)).ok());
            QCOMPARE(b.value()->albumRecords(u"/p"_s).value().size(), 1);
            QCOMPARE(QSqlDatabase::connectionNames().size(), before.size() + 2);
        }
        QCOMPARE(QSqlDatabase::connectionNames(), before);
    }

    void aCorruptFileIsRefusedAndLeftAlone()
    {
        LibraryFixture f;
        const QString path = f.context.cataloguePath;
        const QByteArray garbage = QByteArray("this is not a catalogue").repeated(100);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(garbage);
        file.close();

        auto opened = openCatalogue(path);
        QVERIFY(!opened.ok());
        QCOMPARE(opened.failure().number, FailureNumber::CatalogueError);
        QVERIFY(!opened.failure().description.isEmpty());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), garbage);
    }

    void aReadOnlyFileIsReadButNotWritten()
    {
        LibraryFixture f;
        const QString path = f.context.cataloguePath;
        {
            auto opened = openCatalogue(path);
            QVERIFY(opened.ok());
            QVERIFY(opened.value()->addRecord(entry(u"/p"_s, u"a.jpg"_s)).ok());
        }
        ReadOnlyFile readOnly(path);
        if (!readOnly.ok()) {
            QSKIP("cannot make the catalogue read-only here");
        }
        auto opened = openCatalogue(path);
        QVERIFY(opened.ok());
        Catalogue &c = *opened.value();
        QCOMPARE(c.albumRecords(u"/p"_s).value().size(), 1);
        const auto added = c.addRecord(entry(u"/p"_s, u"b.jpg"_s));
        QVERIFY(!added.ok());
        QCOMPARE(added.failure().number, FailureNumber::CatalogueError);
        QVERIFY2(added.failure().description.contains(u"readonly"_s)
                     || added.failure().description.contains(u"read-only"_s),
                 qPrintable(added.failure().description));
    }

    void aLockedFileIsAFailureNotAWait()
    {
        LibraryFixture f;
        const QString path = f.context.cataloguePath;
        QVERIFY(openCatalogue(path).ok());
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"locker"_s);
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(u"BEGIN EXCLUSIVE"_s));
            auto opened = openCatalogue(path, 100);
            QVERIFY(!opened.ok());
            QCOMPARE(opened.failure().number, FailureNumber::CatalogueError);
            QVERIFY2(opened.failure().description.contains(u"locked"_s),
                     qPrintable(opened.failure().description));
            QVERIFY(q.exec(u"ROLLBACK"_s));
        }
        QSqlDatabase::removeDatabase(u"locker"_s);
        QVERIFY(openCatalogue(path).ok());
    }

    void theServerTableKeepsItsNamesAndOneRecordPerPhoto()
    {
        ENGINE_FIXTURE(f, CatalogueEngine::PostgreSQL);
        {
            auto opened = f.context.openCatalogue();
            QVERIFY(opened.ok());
            QVERIFY(opened.value()->addRecord(entry(u"/a"_s, u"x.jpg"_s)).ok());
        }
        QSqlDatabase db = serverConnection(*f.context.catalogueServer, u"inspect"_s);
        QVERIFY(db.open());
        {
            QSqlQuery q(db);
            QVERIFY(q.exec(u"SELECT column_name, data_type, is_identity FROM "
                           "information_schema.columns WHERE table_name = 'Images' ORDER BY "
                           "ordinal_position"_s));
            QStringList columns;
            while (q.next()) {
                columns.append(q.value(0).toString() + u' ' + q.value(1).toString() + u' '
                               + q.value(2).toString());
            }
            QCOMPARE(columns,
                     QStringList({u"imgID integer YES"_s,
                                  u"imgName text NO"_s,
                                  u"imgPath text NO"_s,
                                  u"Image bytea NO"_s,
                                  u"imgDate text NO"_s,
                                  u"imgTime text NO"_s,
                                  u"intPromo integer NO"_s}));
            QVERIFY(q.exec(u"SELECT indexdef FROM pg_indexes WHERE indexname = "
                           "'idxImagesPathName'"_s));
            QVERIFY(q.next());
            QVERIFY2(q.value(0).toString().contains(
                         u"CREATE UNIQUE INDEX \"idxImagesPathName\" ON public.\"Images\" USING "
                         "btree (\"imgPath\", \"imgName\")"_s),
                     qPrintable(q.value(0).toString()));
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(u"inspect"_s);
        const QList<StoredRecord> stored = storedRecords(f.context);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().intPromo, 0);
        QVERIFY(stored.first().imageIsNull);
    }

    void picturesComeBackByteForByte_data() { addEngineRows(); }
    void picturesComeBackByteForByte()
    {
        QFETCH(CatalogueEngine, engine);
        ENGINE_FIXTURE(f, engine);
        QByteArray bytes;
        for (int i = 0; i < 5000; ++i) {
            bytes.append(char(i * 7 % 256));
        }
        bytes.append('\0');
        auto opened = f.context.openCatalogue();
        QVERIFY(opened.ok());
        const qint64 id = opened.value()->addRecord(entry(u"/p"_s, u"a.jpg"_s, bytes)).value();
        QCOMPARE(opened.value()->albumRecords(u"/p"_s).value().first().Image, bytes);
        QCOMPARE(opened.value()->findRecord(id).value()->Image, bytes);
    }

    void aServerTableAnotherComputerLocksIsAFailureNotAWait()
    {
        ENGINE_FIXTURE(f, CatalogueEngine::PostgreSQL);
        f.context.catalogueBusyTimeoutMs = 100;
        auto opened = f.context.openCatalogue();
        QVERIFY(opened.ok());
        Catalogue &c = *opened.value();
        QVERIFY(c.addRecord(entry(u"/p"_s, u"a.jpg"_s)).ok());
        {
            QSqlDatabase db = serverConnection(*f.context.catalogueServer, u"locker"_s);
            QVERIFY(db.open());
            QVERIFY(db.transaction());
            QSqlQuery q(db);
            QVERIFY(q.exec(u"LOCK TABLE \"Images\" IN EXCLUSIVE MODE"_s));
            // Readers still read; a writer gives up after the lock timeout with the server's text.
            QCOMPARE(c.albumRecords(u"/p"_s).value().size(), 1);
            const auto added = c.addRecord(entry(u"/p"_s, u"b.jpg"_s));
            QVERIFY(!added.ok());
            QCOMPARE(added.failure().number, FailureNumber::CatalogueError);
            QVERIFY2(added.failure().description.contains(u"lock timeout"_s),
                     qPrintable(added.failure().description));
            QVERIFY(db.rollback());
        }
        QSqlDatabase::removeDatabase(u"locker"_s);
        QVERIFY(c.addRecord(entry(u"/p"_s, u"b.jpg"_s)).ok());
    }

    void theStartUpChoiceFallsBackToTheFileWithANotice_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("pathMap");
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("notice");
        QTest::newRow("no setting") << QString() << QString() << false << QString();
        QTest::newRow("reachable") << u"SERVER"_s << QString() << true << QString();
        QTest::newRow("reachable with a path map")
            << u"SERVER"_s << u"/mnt/nas/photos=/Volumes/photos"_s << true << QString();
        QTest::newRow("nothing listens") << u"postgresql://glimtest@127.0.0.1:CLOSED/catalogue1"_s
                                         << QString() << false << u"cannot be reached"_s;
        QTest::newRow("no such database")
            << u"SERVER-missing"_s << QString() << false << u"cannot be reached"_s;
        QTest::newRow("password in the address") << u"postgresql://glimtest:secret@127.0.0.1/x"_s
                                                 << QString() << false << u"~/.pgpass"_s;
        QTest::newRow("not an address") << u"/srv/catalogue.db"_s << QString() << false
                                        << u"postgresql://user@host[:port]/database"_s;
        QTest::newRow("no user") << u"postgresql://127.0.0.1/x"_s << QString() << false
                                 << u"postgresql://user@host[:port]/database"_s;
        QTest::newRow("bad path map")
            << u"SERVER"_s << u"/mnt/nas/photos"_s << false << u"LOCAL=STORED"_s;
        QTest::newRow("relative path map")
            << u"SERVER"_s << u"photos=/Volumes/photos"_s << false << u"absolute"_s;
    }
    void theStartUpChoiceFallsBackToTheFileWithANotice()
    {
        QFETCH(QString, setting);
        QFETCH(QString, pathMap);
        QFETCH(bool, server);
        QFETCH(QString, notice);
        LibraryFixture f;
        if (setting.startsWith(u"SERVER"_s) || setting.contains(u"CLOSED"_s)) {
            PgServer *pg = sharedPgServer();
            if (!pg) {
                QSKIP("no PostgreSQL server can run here");
            }
            const QString url = pg->newDatabase();
            QVERIFY(!url.isEmpty());
            setting.replace(u"SERVER"_s, url);
            setting.replace(u"CLOSED"_s, QString::number(PgServer::closedPort()));
        }
        const SettingsStore settings(f.home.iniPath(), f.context.log);
        if (!setting.isEmpty()) {
            settings.WriteWinIniSetting(u"glimmerbook"_s, u"catalogue"_s, setting);
        }
        if (!pathMap.isEmpty()) {
            settings.WriteWinIniSetting(u"glimmerbook"_s, u"cataloguepathmap"_s, pathMap);
        }
        const CatalogueChoice choice = chooseCatalogue(settings, f.context.log, 1000);
        QCOMPARE(choice.server.has_value(), server);
        if (notice.isEmpty()) {
            QCOMPARE(choice.notice, QString());
            QCOMPARE(f.logText(), QString());
        } else {
            QVERIFY(choice.notice.startsWith(u'\n'));
            QVERIFY2(choice.notice.contains(notice), qPrintable(choice.notice));
            QVERIFY(choice.notice.contains(u"this computer uses its own catalogue"_s,
                                           Qt::CaseInsensitive));
            QVERIFY(f.logText().contains(u"Error in [modMain - OpenCatalogue] "_s));
            QVERIFY(!f.logText().contains(u"secret"_s));
        }
        // The context of that choice opens the shared catalogue or the file.
        const LibraryContext context = LibraryContext::fromStartup(f.home.values(), choice);
        QCOMPARE(context.catalogueServer.has_value(), server);
        QVERIFY(context.openCatalogue().ok());
        QCOMPARE(QFile::exists(f.home.values().cataloguePath()), !server);
    }

    void pathMapsTranslateWholeFolders_data()
    {
        QTest::addColumn<QString>("map");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("stored");
        const QString nas = u"/mnt/nas/photos=/Volumes/photos"_s;
        QTest::newRow("the mount point") << nas << u"/mnt/nas/photos"_s << u"/Volumes/photos"_s;
        QTest::newRow("below it") << nas << u"/mnt/nas/photos/Trip 'x'"_s
                                  << u"/Volumes/photos/Trip 'x'"_s;
        QTest::newRow("a longer name is not below it")
            << nas << u"/mnt/nas/photos2/a"_s << u"/mnt/nas/photos2/a"_s;
        QTest::newRow("elsewhere") << nas << u"/home/me/a"_s << u"/home/me/a"_s;
        QTest::newRow("trailing slashes ignored")
            << u"/mnt/nas/photos/=/Volumes/photos/"_s << u"/mnt/nas/photos/a"_s
            << u"/Volumes/photos/a"_s;
        QTest::newRow("longest prefix wins") << u"/mnt=/m;/mnt/nas/photos=/Volumes/photos"_s
                                             << u"/mnt/nas/photos/a"_s << u"/Volumes/photos/a"_s;
        QTest::newRow("no map") << QString() << u"/mnt/nas/photos/a"_s << u"/mnt/nas/photos/a"_s;
    }
    void pathMapsTranslateWholeFolders()
    {
        QFETCH(QString, map);
        QFETCH(QString, local);
        QFETCH(QString, stored);
        const Result<CataloguePathMap> parsed = CataloguePathMap::parse(map);
        QVERIFY(parsed.ok());
        QCOMPARE(parsed.value().toStored(local), stored);
        QCOMPARE(parsed.value().toLocal(stored), local);
    }

    void computersWithDifferentMountPointsShareRecords()
    {
        ENGINE_FIXTURE(f, CatalogueEngine::PostgreSQL);
        LibraryContext linux = f.context;
        linux.catalogueServer->pathMap =
            CataloguePathMap::parse(u"/mnt/nas/photos=/Volumes/photos"_s).value();
        LibraryContext mac = f.context; // stores its own mount point's paths as they are
        {
            auto a = linux.openCatalogue();
            QVERIFY(a.ok());
            const qint64 id =
                a.value()->addRecord(entry(u"/mnt/nas/photos/Trip"_s, u"a.jpg"_s)).value();
            QCOMPARE(a.value()->albumRecords(u"/mnt/nas/photos/Trip"_s).value().first().imgPath,
                     u"/mnt/nas/photos/Trip"_s);
            QCOMPARE(a.value()->findRecord(id).value()->imgPath, u"/mnt/nas/photos/Trip"_s);
        }
        auto b = mac.openCatalogue();
        QVERIFY(b.ok());
        const QList<CatalogueRecord> seen =
            b.value()->syncRecords(u"/Volumes/photos/Trip"_s).value();
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().imgPath, u"/Volumes/photos/Trip"_s);
        // The same photo catalogued from the other computer stays one record.
        QVERIFY(b.value()->addRecord(entry(u"/Volumes/photos/Trip"_s, u"a.jpg"_s)).ok());
        QCOMPARE(storedRecords(f.context).size(), 1);
        QCOMPARE(storedRecords(f.context).first().imgPath, u"/Volumes/photos/Trip"_s);
    }

    void twoComputersCataloguingOneAlbumKeepOneRecordPerPhoto()
    {
        ENGINE_FIXTURE(f, CatalogueEngine::PostgreSQL);
        const QString album = f.makeAlbum(u"Shared album 'NAS' #1"_s);
        QStringList expected;
        for (int i = 0; i < 12; ++i) {
            const QString name = u"photo %1 é.jpg"_s.arg(i, 2, 10, QLatin1Char('0'));
            QVERIFY(LibraryFixture::photo(album + u'/' + name, QSize(200, 150), {}, i));
            expected.append(name);
        }
        // Each computer: its own thread, its own connection, the whole album in one batch.
        f.context.catalogueBusyTimeoutMs = 60000;
        QList<Result<BuildSummary>> results(2, Result<BuildSummary>(BuildSummary{}));
        QList<QThread *> threads;
        for (int i = 0; i < 2; ++i) {
            LibraryContext context = f.context;
            context.workers = 1;
            threads.append(QThread::create([context, album, &results, i] {
                results[i] = ResizeAndWriteImagesToDatabase(context, album, {}, false, false);
            }));
        }
        for (QThread *t : threads) {
            t->start();
        }
        for (QThread *t : threads) {
            QVERIFY(t->wait(120000));
            delete t;
        }
        for (const Result<BuildSummary> &r : results) {
            QVERIFY2(r.ok(), r.ok() ? "" : qPrintable(r.failure().description));
            QCOMPARE(r.value().written, 12);
        }
        const QList<StoredRecord> stored = storedRecords(f.context);
        QStringList names;
        for (const StoredRecord &r : stored) {
            QCOMPARE(r.imgPath, album);
            QVERIFY(r.Image.startsWith("\xFF\xD8"));
            names.append(r.imgName);
        }
        names.sort();
        QCOMPARE(names, expected);
        QCOMPARE(f.logText(), QString());
    }

    void setImageChoosesTheFormatByColourCount_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<QByteArray>("signature");
        QTest::newRow("2 colours: TIFF G4")
            << PictureMaker::monochrome(QSize(98, 74)) << QByteArray();
        QTest::newRow("16 colours: PNG")
            << PictureMaker::palette(QSize(98, 74), 16) << QByteArray("\x89PNG");
        QTest::newRow("256 colours: PNG")
            << PictureMaker::palette(QSize(98, 74), 256) << QByteArray("\x89PNG");
        QTest::newRow("true colour: JPEG")
            << PictureMaker::photo(QSize(98, 74)) << QByteArray("\xFF\xD8\xFF");
    }
    void setImageChoosesTheFormatByColourCount()
    {
        QFETCH(QImage, picture);
        QFETCH(QByteArray, signature);
        LibraryFixture f;
        ImageMan engine;
        engine.setImage(picture);
        engine.setQuality(75);
        const Result<QByteArray> stored = SetImage(engine, f.context.log);
        QVERIFY(stored.ok());
        const QByteArray &bytes = stored.value();

        // One zero byte after exactly what the engine encodes in the chosen format.
        const Result<QByteArray> encoded = engine.exportToMemory();
        QVERIFY(encoded.ok());
        QCOMPARE(bytes.size(), encoded.value().size() + 1);
        QCOMPARE(bytes.back(), '\0');
        QCOMPARE(bytes.chopped(1), encoded.value());
        if (signature.isEmpty()) {
            QVERIFY(bytes.startsWith("II*") || bytes.startsWith(QByteArray("MM\0*", 4)));
            QCOMPARE(tiffCompression(bytes), 4);
        } else {
            QVERIFY(bytes.startsWith(signature));
        }

        // Through the catalogue and back: the same bytes, and the engine decodes them.
        auto opened = openCatalogue(f.context.cataloguePath);
        QVERIFY(opened.ok());
        QVERIFY(opened.value()->addRecord(entry(u"/p"_s, u"a.jpg"_s, bytes)).ok());
        const QList<CatalogueRecord> records = opened.value()->albumRecords(u"/p"_s).value();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().Image, bytes);
        ImageMan reader;
        QVERIFY(GetImage(reader, records.first().Image, f.context.log).ok());
        QCOMPARE(reader.imageWidth(), picture.width());
        QCOMPARE(reader.imageHeight(), picture.height());
        QCOMPARE(f.logText(), QString());
    }

    void encodingAndDecodingFailuresAreLoggedUnderTheirTags()
    {
        LibraryFixture f;
        ImageMan empty;
        QVERIFY(!SetImage(empty, f.context.log).ok());
        QVERIFY(f.logText().contains(u"Error in [modmain - SetImage] "_s));
        ImageMan reader;
        QVERIFY(!GetImage(reader, QByteArray("not a picture") + '\0', f.context.log).ok());
        QVERIFY(f.logText().contains(u"Error in [modmain - GetImage] "_s));
    }

    void albumQueryFailureIsLogged_data() { addEngineRows(); }
    void albumQueryFailureIsLogged()
    {
        QFETCH(CatalogueEngine, engine);
        ENGINE_FIXTURE(f, engine);
        auto opened = f.context.openCatalogue();
        QVERIFY(opened.ok());
        QVERIFY(executeOn(f.context, u"DROP TABLE Images"_s));
        QVERIFY(!GetDatabaseImages(*opened.value(), u"/p"_s, f.context.log).ok());
        QVERIFY(f.logText().contains(u"Error in [modMain - GetDatabaseImages] "_s));
    }
};

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
