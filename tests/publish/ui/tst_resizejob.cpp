// The e-mail copies and the web page as jobs: the windows may close while the copies are made,
// and the program may shut down; no crash, every file whole, every photo untouched.

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QTest>

#include "albumpages.h"
#include "appfixture.h"
#include "appstate.h"
#include "featureseams.h"
#include "frmchildmain.h"
#include "frmhtml.h"
#include "frmmsgbox.h"
#include "libraryfixture.h"
#include "mdimain.h"
#include "pagemodel.h"
#include "press.h"
#include "program.h"
#include "promptcontrols.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kPhotos = 12;

QString photoName(int i)
{
    return u"photo %1.jpg"_s.arg(i, 2, 10, QLatin1Char('0'));
}

/// An album of kPhotos photos, opened from its folder, every photo ticked.
frmChildMain *openTickedAlbum(AppFixture &f, const QString &album)
{
    for (int i = 0; i < kPhotos; ++i) {
        if (!LibraryFixture::photo(album + u'/' + photoName(i), QSize(1600, 1200), {}, i)) {
            return nullptr;
        }
    }
    f.scriptPrompt([](frmMsgBox &box) {
        press(PromptControls::cmdCancel(box));
    });
    f.program().albumPages()->openAlbumPage(album);
    f.waitForJobs();
    frmChildMain *page = f.onlyPage();
    if (page) {
        for (int i = 0; i < page->model().count(); ++i) {
            page->chkSelected_Click(i);
        }
    }
    return page;
}

/// The progress window's bar, once it counts.
QProgressBar *progressBar(AppFixture &f)
{
    frmMsgBox *box = f.program().msgBox.loaded();
    QProgressBar *bar = box ? PromptControls::pgBar(*box) : nullptr;
    return bar && bar->isVisible() ? bar : nullptr;
}

} // namespace

class TestResizeJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowsCloseWhileCopiesAreMade_data();
    void windowsCloseWhileCopiesAreMade();
    void secondResizeRefusedWhileTheFirstRuns();
    void webPageWhileWindowsClose_data();
    void webPageWhileWindowsClose();
};

void TestResizeJob::windowsCloseWhileCopiesAreMade_data()
{
    QTest::addColumn<QString>("closing");
    QTest::newRow("album page") << u"page"_s;
    QTest::newRow("main window") << u"main"_s;
    QTest::newRow("program") << u"program"_s;
}

void TestResizeJob::windowsCloseWhileCopiesAreMade()
{
    QFETCH(QString, closing);
    AppFixture f;
    const QString album = f.home.makeFolder(u"Trip"_s);
    frmChildMain *page = openTickedAlbum(f, album);
    QVERIFY(page);
    QCOMPARE(f.state().SelectedPhotos.count(), kPhotos);
    const QString folder = f.home.root() + u"/All_Email_Photos"_s;
    QString closingText;
    f.scriptPrompt([&closingText](frmMsgBox &box) {
        closingText = box.helpText();
        press(PromptControls::cmdOK(box));
    });

    // The page or the main window closes as the progress window counts its first photo; the
    // program goes while the job has just started.
    bool closed = false;
    QObject watch;
    connect(&f.program().jobs(), &JobRunner::progressed, &watch, [&](const JobProgress &step) {
        if (closed || step.value < 1 || closing == u"program") {
            return;
        }
        closed = true;
        QVERIFY(progressBar(f));
        if (closing == u"page") {
            // The page asks about its ticks; No closes it.
            f.dialogs.answerMessageBox(QMessageBox::No);
            QVERIFY(page->parentWidget()->close());
        } else {
            f.main().close();
            QVERIFY(!f.main().isVisible());
        }
    });
    QVERIFY(f.start(MainCommand::Resize));
    QVERIFY(f.program().isBusy());
    if (closing == u"program") {
        f.app.reset();
        closed = true;
    }

    QStringList expected;
    for (int i = 0; i < kPhotos; ++i) {
        expected << photoName(i);
    }
    if (closing != u"program") {
        QVERIFY(f.waitForJobs());
        QVERIFY(closed);
        QVERIFY(f.pages().isEmpty());
        QVERIFY(!f.program().isBusy());
        // The work went on to the end: its closing message, and nothing left ticked.
        QCOMPARE(closingText,
                 u"\nYour Selected Files have been resized and saved in a folder called  "
                 "ALL_EMAIL_PHOTOS. You can attach these photos in your email program."_s);
        QVERIFY(f.state().SelectedPhotos.isEmpty());
        QCOMPARE(QDir(folder).entryList(QDir::Files), expected);
    } else {
        QVERIFY(closingText.isEmpty());
    }
    // Every copy there is whole (a stopped run leaves none half-written) and the photos are
    // untouched.
    const QStringList made = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : made) {
        QVERIFY2(expected.contains(name), qPrintable(name));
        QImageReader copy(folder + u'/' + name);
        QCOMPARE(copy.size(), QSize(400, 300));
        QVERIFY2(!copy.read().isNull(), qPrintable(name));
    }
    QCOMPARE(QDir(album).entryList(QDir::Files), expected);
    for (const QString &name : expected) {
        QCOMPARE(QImageReader(album + u'/' + name).size(), QSize(1600, 1200));
    }
}

void TestResizeJob::secondResizeRefusedWhileTheFirstRuns()
{
    AppFixture f;
    const QString album = f.home.makeFolder(u"Busy"_s);
    QVERIFY(openTickedAlbum(f, album));
    f.scriptPrompt([](frmMsgBox &box) {
        press(PromptControls::cmdOK(box));
    });
    QVERIFY(f.start(MainCommand::Resize));
    QVERIFY(f.program().jobs().isRunning());

    // Refused with the busy notice, which waits for nobody: the first job counts on.
    QVERIFY(!f.start(MainCommand::Resize));
    const QList<ScriptedDialogs::Shown> told = f.dialogs.shownOfKind(u"messageBox"_s);
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.first().text, Program::busyNotice());
    QVERIFY(f.program().jobs().isRunning());

    QVERIFY(f.waitForJobs());
    QCOMPARE(QDir(f.home.root() + u"/All_Email_Photos"_s).entryList(QDir::Files).size(), kPhotos);
    QVERIFY2(f.home.logText().isEmpty(), f.home.logText().constData());
}

void TestResizeJob::webPageWhileWindowsClose_data()
{
    QTest::addColumn<bool>("shutDown");
    QTest::newRow("main window") << false;
    QTest::newRow("program") << true;
}

void TestResizeJob::webPageWhileWindowsClose()
{
    QFETCH(bool, shutDown);
    AppFixture f;
    const QString album = f.home.makeFolder(u"Holiday"_s);
    QVERIFY(openTickedAlbum(f, album));
    f.dialogs.onExec(ScriptedDialogs::showing<frmHTML>([](frmHTML &form) {
        press(form.cmdOK());
    }));
    QString closingText;
    f.scriptPrompt([&closingText](frmMsgBox &box) {
        closingText = box.helpText();
        press(PromptControls::cmdOK(box));
    });

    QVERIFY(f.start(MainCommand::WebPage));
    QVERIFY(f.program().jobs().isRunning());
    const QString folder = album + u"/Web_Page_"_s + QDate::currentDate().toString(u"MMddyyyy"_s);
    QStringList expected{u"Holiday.html"_s,
                         u"left_Holiday.html"_s,
                         u"blank.htm"_s,
                         u"header.htm"_s};
    for (int i = 0; i < kPhotos; ++i) {
        expected << u"sm_"_s + photoName(i) << u"lg_"_s + photoName(i);
    }
    if (shutDown) {
        f.app.reset();
        QVERIFY(closingText.isEmpty());
    } else {
        f.main().close();
        QVERIFY(!f.main().isVisible());
        QVERIFY(f.waitForJobs());
        // The page was made to its end: its closing message, and nothing left ticked.
        QVERIFY2(closingText.startsWith(u"\nYour Web Page & Files have been resized"_s),
                 qPrintable(closingText));
        QVERIFY(f.state().SelectedPhotos.isEmpty());
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), expected.size());
    }

    // Whatever is there is whole, under its own name; the photos are untouched.
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        QVERIFY2(expected.contains(name), qPrintable(name));
        const QString path = folder + u'/' + name;
        if (name.endsWith(u".jpg"_s)) {
            QImageReader copy(path);
            QCOMPARE(copy.size().width(), name.startsWith(u"sm_"_s) ? 98 : 350);
            QVERIFY2(!copy.read().isNull(), qPrintable(name));
        } else {
            QFile page(path);
            QVERIFY(page.open(QIODevice::ReadOnly));
            QVERIFY2(page.readAll().trimmed().toLower().endsWith("</html>"), qPrintable(name));
        }
    }
    for (int i = 0; i < kPhotos; ++i) {
        QCOMPARE(QImageReader(album + u'/' + photoName(i)).size(), QSize(1600, 1200));
    }
}

QTEST_MAIN(TestResizeJob)
#include "tst_resizejob.moc"
