#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemModelTester>
#include <QTemporaryDir>
#include <QTest>

#include "bytenames.h"
#include "filename.h"
#include "foldertreemodel.h"

using namespace Qt::StringLiterals;

namespace {

/// Makes the folder at the raw path.
bool makeDir(const QByteArray &path)
{
    return ::mkdir(path.constData(), 0755) == 0;
}

/// The display texts of the rows below parent, in order.
QStringList rowTexts(const FolderTreeModel &model, const QModelIndex &parent)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        texts << model.index(row, 0, parent).data().toString();
    }
    return texts;
}

} // namespace

class TestFolderTreeModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listsFoldersByTheirBytes();
    void hiddenFoldersOnlyWhenAsked();
    void refreshFollowsTheDisk();
    void neverLeavesTheRoot_data();
    void neverLeavesTheRoot();
};

void TestFolderTreeModel::listsFoldersByTheirBytes()
{
    QTemporaryDir dir;
    const QByteArray root = FileName::toBytes(dir.path());
    ByteNames::Sweeper sweeper(dir.path());
    QVERIFY(makeDir(root + "/Caf\xe9 Album"));
    QVERIFY(makeDir(root + "/Caf\xe9 Album/2004 \xff"));
    QVERIFY(makeDir(root + "/beach"));
    QVERIFY(makeDir(root + "/Zoo"));
    QVERIFY(ByteNames::write(root + "/a file.jpg", "not a folder"));
    QVERIFY(::symlink("beach", (root + "/link to beach").constData()) == 0);

    FolderTreeModel model;
    QCOMPARE(model.setRootPath(dir.path()), QModelIndex());
    QCOMPARE(model.rowCount(), 1);
    const QModelIndex top = model.index(0, 0);
    QCOMPARE(model.filePath(top), dir.path());
    // Read when asked, not before.
    QVERIFY(model.hasChildren(top));
    QVERIFY(model.canFetchMore(top));
    QCOMPARE(model.rowCount(top), 0);
    // The model's contract checked on every change from here on.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.fetchMore(top);

    // Folders only, a link to a folder as a folder, letter case aside; a byte that is not
    // UTF-8 shows as U+FFFD.
    QCOMPARE(rowTexts(model, top),
             (QStringList{u"beach"_s, u"Caf\uFFFD Album"_s, u"link to beach"_s, u"Zoo"_s}));
    const QModelIndex cafe = model.index(1, 0, top);
    QCOMPARE(FileName::toBytes(model.filePath(cafe)), root + "/Caf\xe9 Album");
    QCOMPARE(FileName::toBytes(cafe.data(FolderTreeModel::FilePathRole).toString()),
             root + "/Caf\xe9 Album");

    // A path leads to its row through folders not read yet, by the very bytes.
    const QString inner = FileName::fromBytes(root + "/Caf\xe9 Album/2004 \xff");
    const QModelIndex found = model.index(inner);
    QVERIFY(found.isValid());
    QCOMPARE(found.parent(), cafe);
    QCOMPARE(found.data().toString(), u"2004 \uFFFD"_s);
    QCOMPARE(model.filePath(found), inner);
    QVERIFY(!model.hasChildren(found) || model.canFetchMore(found));
    QCOMPARE(model.index(dir.path()), top);
    // The same name written as UTF-8 is another folder, which is not there.
    QVERIFY(!model.index(dir.path() + u"/Caf\u00e9 Album"_s).isValid());
}

void TestFolderTreeModel::hiddenFoldersOnlyWhenAsked()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(u".config"_s));
    QVERIFY(QDir(dir.path()).mkpath(u"Pics"_s));
    FolderTreeModel model;
    model.setRootPath(dir.path());
    const QModelIndex top = model.index(dir.path());
    model.fetchMore(top);
    QCOMPARE(rowTexts(model, top), QStringList{u"Pics"_s});
    QVERIFY(!model.index(dir.path() + u"/.config"_s).isValid());

    FolderTreeModel all;
    all.setShowHidden(true);
    all.setRootPath(dir.path());
    QVERIFY(all.index(dir.path() + u"/.config"_s).isValid());
    QCOMPARE(rowTexts(all, all.index(dir.path())), (QStringList{u".config"_s, u"Pics"_s}));
}

void TestFolderTreeModel::refreshFollowsTheDisk()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(u"b/inner"_s));
    QVERIFY(QDir(dir.path()).mkpath(u"d"_s));
    FolderTreeModel model;
    model.setRootPath(dir.path());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QModelIndex b = model.index(dir.path() + u"/b/inner"_s).parent();
    const QModelIndex top = b.parent();
    QCOMPARE(rowTexts(model, top), (QStringList{u"b"_s, u"d"_s}));

    QVERIFY(QDir(dir.path()).mkpath(u"a"_s));
    QVERIFY(QDir(dir.path()).mkpath(u"c"_s));
    QVERIFY(QDir(dir.path()).rmdir(u"d"_s));
    model.refresh(top);
    QCOMPARE(rowTexts(model, top), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    // b stayed the same row object: what was read below it is still there.
    const QModelIndex bAgain = model.index(1, 0, top);
    QCOMPARE(rowTexts(model, bAgain), QStringList{u"inner"_s});

    // A folder made since it was read is found by its path.
    QVERIFY(QDir(dir.path()).mkpath(u"b/new"_s));
    QVERIFY(model.index(dir.path() + u"/b/new"_s).isValid());
}

void TestFolderTreeModel::neverLeavesTheRoot_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("the root's parent") << u"/.."_s;
    QTest::newRow("a neighbour") << u"/../other"_s;
    QTest::newRow("a neighbour sharing the start") << u"-other"_s;
    QTest::newRow("a file") << u"/file"_s;
    QTest::newRow("missing") << u"/missing"_s;
}

void TestFolderTreeModel::neverLeavesTheRoot()
{
    QFETCH(QString, relative);
    QTemporaryDir dir;
    const QString root = dir.path() + u"/root"_s;
    QVERIFY(QDir(dir.path()).mkpath(u"root/in"_s));
    QVERIFY(QDir(dir.path()).mkpath(u"other"_s));
    QVERIFY(QDir(dir.path()).mkpath(u"root-other"_s));
    QVERIFY(ByteNames::write(FileName::toBytes(root + u"/file"_s), "x"));
    FolderTreeModel model;
    model.setRootPath(root);
    QVERIFY(!model.index(root + relative).isValid());
    QVERIFY(model.index(root + u"/in"_s).isValid());
}

QTEST_GUILESS_MAIN(TestFolderTreeModel)
#include "tst_foldertreemodel.moc"
