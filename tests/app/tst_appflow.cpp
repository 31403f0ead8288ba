/*
 * Drives the whole application through AppFixture, with scripted pickers and prompts, to check its
 * main flows. Covered are the commands each module offers, the three uses of the text prompt, the
 * busy guard against a second Open Album, where the image libraries put temporary files, the
 * fallback to the home catalogue when the shared catalogue cannot be reached, and cataloguing the
 * promotion pictures more than once. Each test builds its own fixture. Dialogs are answered by
 * handlers that run when the dialog opens, so the handlers must be in place before the command
 * that shows the dialog is run.
 */
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include "albumpages.h"
#include "appfixture.h"
#include "appstate.h"
#include "catalogue.h"
#include "catalogueserver.h"
#include "foldertreemodel.h"
#include "frmchildmain.h"
#include "frmdirlistbox.h"
#include "frmmsgbox.h"
#include "imageman.h"
#include "librarycontext.h"
#include "libraryfixture.h"
#include "mdimain.h"
#include "pagemodel.h"
#include "pageselection.h"
#include "picturemaker.h"
#include "program.h"
#include "promptcontrols.h"
#include "settingsstore.h"
#include "shelltexts.h"
#include "startupsequence.h"
#include "startupsteps.h"
#include "wizardend.h"

using namespace PromptControls;

using namespace Qt::StringLiterals;

namespace {

/// The wizard window's steps as the end of the wizard asks for them.
class RecordingWizard : public WizardSteps
{
public:
    // Keeps a reference to the caller's list, so the list must outlive the wizard; in promptUses,
    // `seen` is declared before the wizard in an outer scope.
    explicit RecordingWizard(QStringList &events)
        : m_events(events)
    {}
    void clearAlbumName() override { m_events << u"clear album name"_s; }
    // Records which form of reset was asked for, so the expected events tell whether the end of
    // the wizard went on to show the folder.
    void resetToFirstStep(bool afterFolderShown) override
    {
        m_events << (afterFolderShown ? u"first step, folder shown"_s : u"first step"_s);
    }
    int windowWidth() const override { return kWidth; }

    // promptUses checks that the album page's sub-window sits at this x, which places it just
    // right of a wizard this wide.
    static constexpr int kWidth = 250;

private:
    QStringList &m_events;
};

// Chooses which of the three paths in promptUses shows the prompt for a data row.
enum class PromptUse { WizardOffer, RenameCategory, WizardEnd };

} // namespace

class TestAppFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void modulesProvideTheirCommands();
    void promptUses_data();
    void promptUses();
    void busyGuardRefusesASecondOpenAlbum();
    void libraryTempFilesStayInTheProgramTemp();
    void unreachableSharedCatalogueFallsBackAtStartup();
    void promoPicturesAreCataloguedOnce();
};

// Each command is checked through both its toolbar button and its menu item; Rename is checked
// through its menu item only.
void TestAppFlow::modulesProvideTheirCommands()
{
    AppFixture f;
    // True only when the named tool button and the named menu item are both enabled.
    const auto enabled = [&f](const char *picture, const char *item) {
        return f.main().findChild<QToolButton *>(QLatin1String(picture))->isEnabled()
            && f.main().menuItem(QLatin1String(item))->isEnabled();
    };
    QVERIFY(enabled("imgMnuOpenAlbum", "mnuOpenAlbum"));
    QVERIFY(enabled("imgMnuNew", "mnuNewAlbum"));
    QVERIFY(f.main().menuItem(u"mnuRename"_s)->isEnabled());
    QVERIFY(enabled("imgMnuResizeForEmail", "mnuResize"));
    QVERIFY(enabled("imgMnuHTML", "mnuHTML"));
    // A command nobody offers is shown disabled, and running it does nothing.
    f.program().withdraw(MainCommand::Resize);
    QVERIFY(!enabled("imgMnuResizeForEmail", "mnuResize"));
    QVERIFY(!f.program().run(MainCommand::Resize));
    QVERIFY(f.dialogs.shown.isEmpty());

    // Start-up's check of the EXIF reader reaches the reader through the tasks' module.
    QVERIFY(f.program().exifReaderCheck());
    // Registers the EXIF reader check the way start-up does; the two log lines checked below are
    // what it writes.
    QVERIFY(StartupSteps::registerExifReaderOnce(f.state().settings,
                                                 f.state().log,
                                                 f.program().exifReaderCheck()));
    QVERIFY(f.home.logText().contains("EXIF reader is built in (exiv2 0."));
    QVERIFY(f.home.logText().contains("EXIF reader check | ReturnValue = 0"));
}

// Each row gives the prompt's use, whether OK or Cancel is pressed, the text typed or the folder
// name, and the full sequence of events expected in `seen`.
void TestAppFlow::promptUses_data()
{
    QTest::addColumn<PromptUse>("use");
    QTest::addColumn<bool>("ok");
    // The entry typed, or the folder's name below the test's root.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("events");

    // clang-format off
    QTest::newRow("wizard offer OK runs Organize Wizard") << PromptUse::WizardOffer << true << u""_s << QStringList{u"mode runwizard"_s, u"Organize Wizard"_s};
    QTest::newRow("wizard offer Cancel") << PromptUse::WizardOffer << false << u""_s << QStringList{u"mode runwizard"_s};
    // Semicolon, hash, quotes, an accented letter and an ampersand must reach the picker's
    // category unchanged.
    QTest::newRow("rename category OK opens the picker") << PromptUse::RenameCategory << true << u"Beach; Day #2 'é' & co"_s << QStringList{u"mode album"_s, u"picker album: Beach; Day #2 'é' & co"_s};
    QTest::newRow("rename empty category OK opens the picker") << PromptUse::RenameCategory << true << u""_s << QStringList{u"mode album"_s, u"picker album: "_s};
    QTest::newRow("rename Cancel") << PromptUse::RenameCategory << false << u"Beach"_s << QStringList{u"mode album"_s, u"category: previous"_s};
    QTest::newRow("wizard end OK shows the folder") << PromptUse::WizardEnd << true << u"Trip"_s << QStringList{u"mode wizard#"_s, u"clear album name"_s, u"first step, folder shown"_s, u"wizard page of 2"_s};
    QTest::newRow("wizard end OK, a folder with # is shown whole") << PromptUse::WizardEnd << true << u"Trip #2 & Co"_s << QStringList{u"mode wizard#"_s, u"clear album name"_s, u"first step, folder shown"_s, u"wizard page of 2"_s};
    QTest::newRow("wizard end Cancel") << PromptUse::WizardEnd << false << u"Trip #2"_s << QStringList{u"mode wizard#"_s, u"first step"_s, u"no page"_s};
    // clang-format on
}

void TestAppFlow::promptUses()
{
    QFETCH(PromptUse, use);
    QFETCH(bool, ok);
    QFETCH(QString, text);
    QFETCH(QStringList, events);

    AppFixture f;
    QStringList seen;
    QString folder;
    // The prompt: the mode it was shown with, then the scripted answer.
    f.scriptPrompt([&](frmMsgBox &box) {
        // For the end of the wizard the tag carries the folder after "wizard#", so only the prefix
        // is recorded and the rows stay independent of the test's folder; the full tag is compared
        // just below.
        seen << u"mode "_s + (box.Tag.startsWith(u"wizard#") ? u"wizard#"_s : box.Tag);
        if (use == PromptUse::WizardEnd) {
            QCOMPARE(box.Tag, u"wizard#"_s + folder);
            QCOMPARE(box.cmdCancelTag, u"wizardend"_s);
        }
        txtEntry(box)->setText(text);
        press(ok ? cmdOK(box) : cmdCancel(box));
    });

    switch (use) {
    case PromptUse::WizardOffer: {
        QObject wizard;
        // The command is provided with a local object whose handler only records that the wizard
        // ran; the object lives for this case only.
        f.program().provide(MainCommand::OrganizeWizard, &wizard, [&seen] {
            seen << u"Organize Wizard"_s;
        });
        offerOrganisationWizard(f.program());
        break;
    }
    case PromptUse::RenameCategory: {
        f.state().RenameCategory = u"previous"_s;
        // A photo ticked as an album page ticks it.
        PageSelection ticked(f.state());
        ticked.resize(1);
        QVERIFY(ticked.setTicked(0, true, u"/a/b.jpg"_s).ok());
        // The picker is scripted only for OK; on Cancel no picker is expected, and the category
        // must still read "previous" afterwards.
        if (ok) {
            f.scriptPicker([&](frmDirListBox &picker) {
                QCOMPARE(picker.lblDirections()->text(),
                         u"Enter a New Album Name or select an Album to save these photos in:"_s);
                seen << u"picker "_s + picker.Tag + u": "_s + f.state().RenameCategory;
                press(picker.cmdCancel());
            });
        }
        QVERIFY(f.run(MainCommand::Rename));
        if (!ok) {
            seen << u"category: "_s + f.state().RenameCategory;
        }
        break;
    }
    case PromptUse::WizardEnd: {
        // The folder is named by the row's text; the two photos make the page count of 2 that the
        // OK rows expect.
        folder = f.home.makeFolder(text);
        QVERIFY(PictureMaker::writePhoto(folder + u"/one.jpg"_s, QSize(64, 48)));
        QVERIFY(PictureMaker::writePhoto(folder + u"/two.jpg"_s, QSize(64, 48), 1));
        RecordingWizard wizard(seen);
        // The call answers whether the user pressed OK, which must match the row.
        QCOMPARE(askToViewMovedPhotos(f.program(), wizard, folder, u"\nView the album?"_s), ok);
        // The fixture's queued jobs are let finish before looking for the page, so an album shown
        // by OK is in place when checked.
        QVERIFY(f.waitForJobs());
        if (frmChildMain *page = f.onlyPage()) {
            QVERIFY(f.state().WizardPageMode);
            // Right of the wizard's window, as wide as the wizard says it is.
            QCOMPARE(page->subWindow()->x(), RecordingWizard::kWidth);
            seen << u"wizard page of %1"_s.arg(page->model().count());
        } else {
            seen << u"no page"_s;
        }
        break;
    }
    }

    // Order matters: the prompt's mode always comes first, then whatever the answer led to.
    QCOMPARE(seen, events);
    // No handler left waiting means every scripted dialog really opened.
    QCOMPARE(f.dialogs.pendingExecHandlers(), 0);
    QVERIFY2(f.home.logText().isEmpty(), f.home.logText().constData());
}

// Six photos keep the catalogue batch running long enough for the second command to land while it
// is busy.
void TestAppFlow::busyGuardRefusesASecondOpenAlbum()
{
    AppFixture f;
    const QString album = f.home.makeFolder(u"Busy #1"_s);
    constexpr int kPhotos = 6;
    for (int i = 0; i < kPhotos; ++i) {
        QVERIFY(LibraryFixture::photo(album + u"/photo%1.jpg"_s.arg(i), QSize(320, 240), {}, i));
    }
    f.scriptPicker([&](frmDirListBox &picker) {
        QVERIFY(selectPickerFolder(picker, album));
        press(picker.cmdOK());
    });
    // Categorise: OK, and while the catalogue batch runs the user chooses Open Album again.
    bool secondRan = true;
    f.scriptPrompt([&](frmMsgBox &box) {
        QCOMPARE(box.Tag, u"categorize"_s);
        // A zero timer runs after the prompt is answered, from the event loop, while the first
        // Open Album is still in its batch; there isBusy must hold and the second run must be
        // refused.
        QTimer::singleShot(0, &f.main(), [&] {
            QVERIFY(f.program().isBusy());
            secondRan = f.run(MainCommand::OpenAlbum);
        });
        press(cmdOK(box));
    });

    QVERIFY(f.run(MainCommand::OpenAlbum));

    QVERIFY(!secondRan);
    QVERIFY(!f.program().isBusy());
    // One picker and one question; the refused command only said so.
    QCOMPARE(f.dialogs.execNames(), QStringList{u"frmDirListBox"_s});
    QCOMPARE(f.dialogs.openNames(), QStringList{u"frmMsgBox"_s});
    const QList<ScriptedDialogs::Shown> told = f.dialogs.shownOfKind(u"messageBox"_s);
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.first().text, Program::busyNotice());
    // The batch finished: every photo catalogued once, the page built from the catalogue.
    QCOMPARE(LibraryFixture::readRecords(f.home.values().cataloguePath()).size(), kPhotos);
    frmChildMain *page = f.onlyPage();
    QVERIFY(page);
    QCOMPARE(page->model().kind(), PageModel::Kind::Catalogue);
    QCOMPARE(page->model().count(), kPhotos);
}

void TestAppFlow::libraryTempFilesStayInTheProgramTemp()
{
    // Taken before the program points the process's temporary folder elsewhere.
    const QString systemTemp = QDir::tempPath();
    const auto librariesFiles = [&systemTemp] {
        return QDir(systemTemp).entryList({u"magick-*"_s, u"vips-*"_s}, QDir::Files);
    };
    const QStringList before = librariesFiles();

    AppFixture f;
    const QString programTemp = f.home.values().TempFolderPath;
    QVERIFY(QFileInfo(programTemp).isDir());
    // Masks out the owner and user bits, so any group or other permission leaves a non-empty set
    // and fails the comparison.
    QCOMPARE(QFileInfo(programTemp).permissions()
                 & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                     | QFile::WriteUser | QFile::ExeUser),
             QFile::Permissions());
    // After start-up the process's temporary path resolves to the program's own folder.
    QCOMPARE(QDir(QDir::tempPath()).canonicalPath(), QDir(programTemp).canonicalPath());
    QCOMPARE(QFile::decodeName(qgetenv("MAGICK_TEMPORARY_PATH")), programTemp);

    // PCX and run-length TGA go through the engine's second library and its delegates.
    const QString pictures = f.home.makeFolder(u"pictures"_s);
    QVERIFY(PictureMaker::write(PictureMaker::photo(QSize(120, 80)), pictures + u"/a.pcx"_s));
    QVERIFY(PictureMaker::write(PictureMaker::photo(QSize(120, 80), 1),
                                pictures + u"/b.tga"_s,
                                0,
                                0,
                                true));
    for (const QString &name : {u"a.pcx"_s, u"b.tga"_s}) {
        ImageMan engine;
        const Result<void> loaded = engine.setPicture(pictures + u"/"_s + name);
        QVERIFY2(loaded, qPrintable(name));
    }
    // Loading both files must leave no new library files in the system temporary folder taken
    // before start.
    QCOMPARE(librariesFiles(), before);
    // Anything the libraries left is in the program's own folder, nowhere else.
    const QStringList left = QDir(programTemp).entryList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QString &name : left) {
        QVERIFY2(name.startsWith(u"magick-") || name.startsWith(u"vips-"), qPrintable(name));
    }
}

void TestAppFlow::unreachableSharedCatalogueFallsBackAtStartup()
{
    // A later start (no first-run flow, no tips) of a computer whose shared catalogue's server
    // is not there: nothing listens on port 1.
    const AppFixture::SavedEnvironment savedEnvironment;
    // The home is made by hand, not through AppFixture, so that its settings can be written before
    // the Application reads them.
    TestHome home;
    {
        // The state lives only in this block, so it is released before the Application below opens
        // the same settings file.
        const std::unique_ptr<AppState> state = home.makeState();
        const SettingsStore &settings = state->settings;
        QCOMPARE(settings.path(), home.iniPath());
        settings.WriteWinIniSetting(SettingsStore::kSection,
                                    u"catalogue"_s,
                                    u"postgresql://nobody@127.0.0.1:1/none"_s);
        settings.WriteWinIniSetting(SettingsStore::kSection, u"tips"_s, u"0"_s);
        settings.WriteWinIniSetting(SettingsStore::kSection, u"registered"_s, u"1"_s);
        settings.WriteWinIniSetting(SettingsStore::kSection, u"NewInstall"_s, u"1"_s);
    }
    ScriptedDialogs dialogs;
    // The handlers answer the splash and then the unreachable notice, in the order execNames
    // expects.
    dialogs.onExec(ScriptedDialogs::click(u"SSPanel1"_s));
    dialogs.onExec(ScriptedDialogs::click(u"cmdOK"_s));
    Application app(home.values(), home.iniPath(), &dialogs);
    QVERIFY(app.start({QDate(2004, 8, 17)}));

    QCOMPARE(dialogs.execNames(), (QStringList{u"frmSplash"_s, u"frmMsgBox"_s}));
    QCOMPARE(dialogs.shown.at(1).text,
             CatalogueServerText::unreachableNotice(u"nobody@127.0.0.1:1/none"_s));
    QVERIFY(home.logText().contains("modMain - OpenCatalogue"));

    // This run uses the program home's own catalogue.
    const LibraryContext context = libraryContext(app.program());
    QVERIFY(!context.catalogueServer);
    QCOMPARE(context.cataloguePath, home.home() + u"/glimmerbook.mdb"_s);
    QVERIFY(context.openCatalogue());
    QVERIFY(QFileInfo::exists(context.cataloguePath));
    // The notice is said once: the decision is not made again for the next album.
    const QByteArray log = home.logText();
    QVERIFY(!libraryContext(app.program()).catalogueServer);
    QCOMPARE(home.logText(), log);
    app.program().msgBox.unload();
}

void TestAppFlow::promoPicturesAreCataloguedOnce()
{
    // Every start that takes itself for the first (its settings file cannot be read) catalogues
    // the promotion pictures: the catalogue must keep one record per picture all the same.
    AppFixture f;
    // The folder is made by the test; three photos are written into it.
    const QString promo = f.home.values().promoFolder();
    QDir().mkpath(promo);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(LibraryFixture::photo(promo + u"/Promo %1.jpg"_s.arg(i), QSize(320, 240), {}, i));
    }
    AlbumPages *pages = f.program().albumPages();
    QVERIFY(pages);
    // The expected count is read from the folder rather than assumed to be three.
    const qsizetype pictures = QDir(promo).entryList({u"*.jpg"_s}, QDir::Files).size();
    // Three runs stand for three starts; after each one the catalogue must still hold exactly one
    // record per picture.
    for (int start = 0; start < 3; ++start) {
        pages->cataloguePromoPictures();
        QCOMPARE(LibraryFixture::readRecords(f.home.values().cataloguePath()).size(), pictures);
    }
}

QTEST_MAIN(TestAppFlow)
#include "tst_appflow.moc"
