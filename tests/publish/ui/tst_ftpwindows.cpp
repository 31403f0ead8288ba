// The FTP windows in the whole program against a real FTP server on 127.0.0.1: the FTP command,
// the profile editor and its file, connecting, browsing, sending and fetching, a refused login,
// a self-signed certificate, an empty box's notice, and a window that stays live while it waits.

#include <sys/stat.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include "appfixture.h"
#include "bytenames.h"
#include "filebytes.h"
#include "filename.h"
#include "frmftp.h"
#include "frmftpanimation.h"
#include "frmftpproperties.h"
#include "frmmsgbox.h"
#include "ftpprofiles.h"
#include "ftpserver.h"
#include "ftpsession.h"
#include "knowncertificates.h"
#include "mdimain.h"
#include "program.h"
#include "promptcontrols.h"
#include "twips.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Holds what typeNewProfile types into the editor. user tester and password secret are the login
// the test server accepts. host is filled in from the running site, and tests change single fields
// to get refusals.
struct Profile
{
    QString name = u"Home"_s;
    QString host;
    QString user = u"tester"_s;
    QString password = u"secret"_s;
    QString folder;
    bool savePassword = true;
    bool requireTls = false;
};

// Deterministic bytes: byte i is (13·i + 5·seed) & 0xff. For example, seed 4 and i 1 give 13 + 20
// = 33. Different seeds give different files, and a compare catches any shifted or lost byte.
QByteArray content(int seed, int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        bytes[i] = char((i * 13 + seed * 5) & 0xff);
    }
    return bytes;
}

// Gets the permission bits of path through stat, masked with 0777 so the file type bits drop out,
// or -1 when stat fails. 0600 means read and write for the owner only.
int modeOf(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Collects column 0 of each top-level row in display order, so tests can compare the lists'
// sorting and contents.
QStringList texts(const QTreeWidget *list)
{
    QStringList all;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        all.append(list->topLevelItem(i)->text(0));
    }
    return all;
}

/// The labels, buttons and tick boxes of window narrower than their texts.
QStringList cutTexts(const QWidget *window)
{
    // A word-wrapping label can take less width by wrapping, so only single-line labels are
    // checked, and empty texts need no room. Each entry gives the object name and its text for the
    // failure message.
    QStringList cut;
    for (const QLabel *label : window->findChildren<QLabel *>()) {
        if (!label->wordWrap() && !label->text().isEmpty()
            && label->width() < label->sizeHint().width()) {
            cut.append(label->objectName() + u": "_s + label->text());
        }
    }
    for (const QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (!button->text().isEmpty() && button->width() < button->sizeHint().width()) {
            cut.append(button->objectName() + u": "_s + button->text());
        }
    }
    return cut;
}

/// Selects exactly the row named text (and fails the test when there is none).
void selectOnly(QTreeWidget *list, const QString &text)
{
    // Clearing first makes sure that rows selected earlier are not sent or fetched along with this
    // one.
    list->clearSelection();
    const QList<QTreeWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(found.size() == 1, qPrintable(text));
    found.first()->setSelected(true);
}

/// The list's double-click on the row named text, as the view reports it.
void doubleClick(QTreeWidget *list, const QString &text)
{
    // Emits the view's signal instead of clicking pixels, so the result does not depend on where
    // the row is drawn.
    const QList<QTreeWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(found.size() == 1, qPrintable(text));
    Q_EMIT list->itemDoubleClicked(found.first(), 0);
}

/// The next modal editor runs step, then ends as its modal loop would.
void scriptEditor(AppFixture &f, std::function<void(frmFTPProperties &)> step)
{
    // Queues step for the next modal showing of a frmFTPProperties. Handlers are used one per
    // showing in the order queued, which the notice tests rely on when they queue editor, prompt
    // and editor in a row.
    f.dialogs.onExec(ScriptedDialogs::showing<frmFTPProperties>(std::move(step)));
}

/// New, the boxes typed as a user types them, then OK.
void typeNewProfile(frmFTPProperties &e, const Profile &p)
{
    // New is clicked first so that the typed values form a new profile. The name is typed key by
    // key into the combo's line edit, as a user would type it; the other boxes are set directly.
    e.findChild<QPushButton *>(u"cmdNew"_s)->click();
    QTest::keyClicks(e.cboProfileName()->lineEdit(), p.name);
    e.cboHostAddress()->setEditText(p.host);
    e.txtUID()->setText(p.user);
    e.txtPWD()->setText(p.password);
    e.txtRemoteFolder()->setText(p.folder);
    // click toggles the box, so it is clicked only when its state differs from savePassword.
    if (e.chkPwd()->isChecked() != p.savePassword) {
        e.chkPwd()->click();
    }
    e.chkRequireTls()->setChecked(p.requireTls);
    e.findChild<QPushButton *>(u"cmdOK"_s)->click();
}

/// A server root with a few files and folders, and a server on it.
struct Site
{
    // Makes pics/deeper and two files of different sizes at the root, so the root lists .., pics,
    // A.jpg and b.jpg. The server is built on the root here but started only by Flow::open.
    explicit Site(const QString &root, FtpServer::Options options = {})
        : root(root)
    {
        QDir(root).mkpath(u"pics/deeper"_s);
        writeBytes(root + u"/b.jpg"_s, content(1, 5000));
        writeBytes(root + u"/A.jpg"_s, content(2, 70000));
        options.root = root;
        server = std::make_unique<FtpServer>(options);
    }
    // Gives host:port, the form that the editor's host box and the known-certificates file both
    // use.
    QString hostText() const { return u"127.0.0.1:"_s + QString::number(server->port()); }

    QString root;
    std::unique_ptr<FtpServer> server;
};

/// The whole program on a fresh home, a server on a folder of that home, the FTP window.
struct Flow
{
    // f is declared before site, so members initialised in declaration order give a home before
    // site makes its folder in it.
    explicit Flow(FtpServer::Options options = {})
        : site(f.home.makeFolder(u"server"_s), std::move(options))
    {}
    /// Starts the server and runs the FTP command; false when either fails.
    bool open()
    {
        if (!site.server->start()) {
            qWarning("%s", qPrintable(site.server->error()));
            return false;
        }
        // The window pointer is null when the command fails or leaves no FTP window loaded.
        w = f.run(MainCommand::Ftp) ? f.program().part<FtpWindows>().ftp.loaded() : nullptr;
        return w != nullptr;
    }
    /// A profile for this site with the right password.
    Profile profile() const
    {
        Profile p;
        p.host = site.hostText();
        return p;
    }
    /// Connect with p typed into the editor as a new profile.
    void connect(const Profile &p)
    {
        // The editor step is queued before Connect, because Connect shows the editor modally.
        // waitForJobs then waits for the connection work to end.
        scriptEditor(f, [p](frmFTPProperties &e) {
            typeNewProfile(e, p);
        });
        w->cmdConnect()->click();
        QVERIFY(f.waitForJobs());
    }

    AppFixture f;
    Site site;
    frmFTP *w = nullptr;
};

} // namespace

class TestFtpWindows : public QObject
{
    Q_OBJECT

private:
    // Returns the FTP window while it is loaded and null otherwise; tests use it to see a window
    // gone after Exit or close.
    static frmFTP *ftpWindow(AppFixture &f) { return f.program().part<FtpWindows>().ftp.loaded(); }
    static frmFTP *openFtp(AppFixture &f)
    {
        if (!f.run(MainCommand::Ftp)) {
            return nullptr;
        }
        return ftpWindow(f);
    }

private Q_SLOTS:
    // Sets the FTP timeout variable to 3 before any test builds a program, so the waits are kept
    // short.
    void initTestCase() { qputenv("GLIMMERBOOK_FTP_TIMEOUT", "3"); }

    void ftpCommandOpensTheWindow()
    {
        AppFixture f;
        // note.txt gives the local list at least one known file.
        writeBytes(f.home.home() + u"/note.txt"_s, "12345");
        frmFTP *w = openFtp(f);
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), u"Glimmerbook File Transfer"_s);
        QCOMPARE(w->cmdConnect()->text(), u"&Connect"_s);
        QCOMPARE(w->txtLocalCurrent()->text(), f.home.home());
        QCOMPARE(w->dir1Path(), f.home.home());
        // Files only, never folders (the program home holds GBk_Temp and promo).
        QVERIFY(texts(w->lvLocal()).contains(u"note.txt"_s));
        for (const QString &name : texts(w->lvLocal())) {
            QVERIFY2(QFileInfo(f.home.home() + u"/"_s + name).isFile(), qPrintable(name));
        }
        QCOMPARE(w->lvLocal()->headerItem()->text(1), u"Date"_s);
        QCOMPARE(w->lvRemote()->headerItem()->text(1), u"Size"_s);
        // Twips::toPixelsY converts the layout units. The folder view is 1215 tall at load and
        // 2565 once a folder is set, and the file list then starts at 3720.
        QCOMPARE(w->Dir1()->height(), Twips::toPixelsY(1215)); // the file view at load

        // The command again shows the same window.
        QVERIFY(f.run(MainCommand::Ftp));
        QCOMPARE(ftpWindow(f), w);

        // Another folder: the folder view, its path and its files.
        const QString album = f.home.makeFolder(u"Album; #1 & Tom's é"_s);
        writeBytes(album + u"/x.jpg"_s, "x");
        w->setDir1Path(album);
        QCOMPARE(w->txtLocalCurrent()->text(), album);
        QCOMPARE(texts(w->lvLocal()), QStringList{u"x.jpg"_s});
        QCOMPARE(w->Dir1()->height(), Twips::toPixelsY(2565));
        QCOMPARE(w->lvLocal()->y(), Twips::toPixelsY(3720));

        // The picture buttons have names a screen reader can say.
        for (QPushButton *button : {w->cmdGet(), w->cmdSend()}) {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(button);
            QVERIFY(a);
            QCOMPARE(a->text(QAccessible::Name), button->toolTip());
        }
        QCOMPARE(w->cmdSend()->accessibleName(), u"Send"_s);

        // An Enter event, as a hover sends, puts the button's hint in the message panel; a second
        // button replaces it.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(w->cmdSend(), &enter);
        QCOMPARE(w->pnlMsgs()->text(),
                 u"Upload selected files from your Local Machine to remote Server"_s);
        QCoreApplication::sendEvent(w->cmdConnect(), &enter);
        QCOMPARE(w->pnlMsgs()->text(), u"Connect Remote FTP Server"_s);

        w->cmdExit()->click();
        QTRY_VERIFY(!ftpWindow(f));
        QCOMPARE(f.home.logText(), QByteArray());
    }

    void localFolderNamedByItsBytes()
    {
        AppFixture f;
        // "Caf" + byte E9 + " Album": not UTF-8, listed and opened by its bytes.
        const QByteArray raw = FileName::toBytes(f.home.home()) + "/Caf\xe9 Album";
        QVERIFY(::mkdir(raw.constData(), 0755) == 0);
        const ByteNames::Sweeper sweeper(FileName::fromBytes(raw));
        QVERIFY(ByteNames::write(raw + "/x.jpg", "x"));
        frmFTP *w = openFtp(f);
        QVERIFY(w);

        const QAbstractItemModel *folders = w->Dir1()->model();
        // The program's folder is the one shown; its folders show when it is opened.
        const QModelIndex home = w->Dir1()->currentIndex();
        w->Dir1()->expand(home);
        // The byte E9 is not valid UTF-8, so the view shows U+FFFD in its place, and the folder is
        // found by that text. QTRY_VERIFY polls because the rows may appear only after the expand
        // is handled.
        const auto cafe = [&] {
            for (int row = 0; row < folders->rowCount(home); ++row) {
                const QModelIndex child = folders->index(row, 0, home);
                if (child.data().toString() == u"Caf\uFFFD Album"_s) {
                    return child;
                }
            }
            return QModelIndex();
        };
        QTRY_VERIFY(cafe().isValid());
        w->Dir1()->setCurrentIndex(cafe());
        // Selecting the folder must give a path whose bytes equal the raw name, not the lossy text
        // shown in the view.
        QCOMPARE(FileName::toBytes(w->dir1Path()), raw);
        QCOMPARE(texts(w->lvLocal()), QStringList{u"x.jpg"_s});
        w->cmdExit()->click();
        QTRY_VERIFY(!ftpWindow(f));
    }

    void windowOpensOnTheScreen_data()
    {
        // The rows put the main window at the origin, past the bottom-right of the 1280x1024
        // screen, and past the top-left. The FTP window's frame must fit on the screen each time.
        QTest::addColumn<QRect>("main");
        QTest::newRow("main window at the top") << QRect(0, 0, 1024, 720);
        QTest::newRow("main window past the bottom right") << QRect(900, 700, 1024, 720);
        QTest::newRow("main window past the top left") << QRect(-600, -400, 800, 600);
    }
    void windowOpensOnTheScreen()
    {
        QFETCH(QRect, main);
        AppFixture f;
        f.main().setGeometry(main);
        frmFTP *w = openFtp(f);
        QVERIFY(w);
        const QRect screen = w->screen()->availableGeometry();
        // This is the screen size main() configures for the offscreen platform.
        QCOMPARE(screen.size(), QSize(1280, 1024));
        QVERIFY2(screen.contains(w->frameGeometry()),
                 qPrintable(u"%1,%2 %3x%4"_s.arg(w->frameGeometry().x())
                                .arg(w->frameGeometry().y())
                                .arg(w->frameGeometry().width())
                                .arg(w->frameGeometry().height())));
    }

    void controlsShowTheirWholeTexts()
    {
        AppFixture f;
        // The long name and the 1234567-byte file widen the name and size columns of the local
        // list.
        const QString name = u"A rather long photo name from the camera 000123.jpg"_s;
        writeBytes(f.home.home() + u"/"_s + name, "12345");
        writeBytes(f.home.home() + u"/b.jpg"_s, QByteArray(1234567, 'b'));
        frmFTP *w = openFtp(f);
        QVERIFY(w);
        // The connect button holds either caption.
        for (const QString &caption : {u"&Connect"_s, u"&Disconnect"_s}) {
            w->cmdConnect()->setText(caption);
            QVERIFY2(w->cmdConnect()->width() >= w->cmdConnect()->sizeHint().width(),
                     qPrintable(caption));
        }
        w->cmdConnect()->setText(u"&Connect"_s);
        QStringList cut = cutTexts(w);
        // Every column as wide as what it shows: names and "yyyymmdd hh:mm" dates whole.
        RemoteRow row;
        row.text = name;
        w->session().remoteRows = {RemoteRow{u".."_s, {}, 2, false}, row};
        Q_EMIT w->session().remoteRowsChanged();
        for (QTreeWidget *list : {w->lvLocal(), w->lvRemote()}) {
            QVERIFY(list->topLevelItemCount() >= 2);
            for (int c = 0; c < list->columnCount(); ++c) {
                const QAbstractItemView *view = list; // sizeHintForColumn is public here
                if (list->columnWidth(c) < view->sizeHintForColumn(c)
                    || list->columnWidth(c) < list->header()->sectionSizeHint(c)) {
                    cut.append(list->objectName() + u" column "_s + QString::number(c));
                }
            }
        }
        // The properties editor goes through the same text checks as the FTP window.
        frmFTPProperties &editor = f.program().part<FtpWindows>().properties.load();
        cut += cutTexts(&editor);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u", "_s)));
        // Still inside their windows.
        for (QWidget *window : {static_cast<QWidget *>(w), static_cast<QWidget *>(&editor)}) {
            for (QWidget *child : window->findChildren<QWidget *>()) {
                // Only direct children that are not separate windows must lie inside the window's
                // rect, because nested widgets are placed in their parents' coordinates.
                if (child->parentWidget() == window && !child->isWindow()) {
                    QVERIFY2(window->rect().contains(child->geometry()),
                             qPrintable(child->objectName()));
                }
            }
        }
    }

    void profileConnectBrowseAndChooseAgain()
    {
        Flow flow;
        QVERIFY(flow.open());
        AppFixture &f = flow.f;
        frmFTP *w = flow.w;

        Profile p = flow.profile();
        p.name = u"Home Site"_s;
        flow.connect(p);

        // The profile went into the owner-only file, its password scrambled.
        const QString dat = f.home.home() + u"/glimmerbook.dat"_s;
        // 0600 means only the owner may read or write the profile file.
        QCOMPARE(modeOf(dat), 0600);
        const QByteArray record = readBytes(dat);
        // The fields are joined by *: name, host:port, user, then the rest, ending in *none#\r\n.
        // The password text secret must not appear anywhere in the record.
        QVERIFY(record.startsWith("Home Site*" + flow.site.hostText().toLatin1() + "*tester*"));
        QVERIFY(record.endsWith("*none#\r\n"));
        QVERIFY(!record.contains("secret"));
        // An OK that leads to a connection unloads the editor.
        QVERIFY(!f.program().part<FtpWindows>().properties.isLoaded());
        // The local list was read again: the program home now shows the profile file.
        QVERIFY(texts(w->lvLocal()).contains(u"glimmerbook.dat"_s));

        // Connected: the log (newest on top), the remote folder, the caption.
        QVERIFY(w->session().FtpConnected);
        QCOMPARE(w->cmdConnect()->text(), u"&Disconnect"_s);
        QCOMPARE(w->txtRemoteCurrent()->text(), u"/"_s);
        QCOMPARE(texts(w->lvRemote()), (QStringList{u".."_s, u"pics"_s, u"A.jpg"_s, u"b.jpg"_s}));
        const QStringList log = w->txtMsgs()->toPlainText().split(u'\n');
        // Newest on top means the first line is the latest message and the last line the earliest.
        QCOMPARE(log.first(), u"Response Completed with Host"_s);
        QCOMPARE(log.last(), u"New Connection ......"_s);
        QVERIFY(log.contains(u"Connection Established with Host Computer"_s));
        QVERIFY(log.contains(u"The session is NOT encrypted"_s));

        // A double-click on a folder goes in, on ".." back up.
        doubleClick(w->lvRemote(), u"pics"_s);
        QTRY_COMPARE(w->txtRemoteCurrent()->text(), u"/pics"_s);
        QTRY_COMPARE(texts(w->lvRemote()), (QStringList{u".."_s, u"deeper"_s}));
        doubleClick(w->lvRemote(), u".."_s);
        QTRY_COMPARE(w->txtRemoteCurrent()->text(), u"/"_s);
        QTRY_COMPARE(w->lvRemote()->topLevelItemCount(), 4);

        w->cmdConnect()->click(); // Disconnect
        QVERIFY(f.waitForJobs());
        QCOMPARE(w->cmdConnect()->text(), u"&Connect"_s);
        QCOMPARE(w->lvRemote()->topLevelItemCount(), 0);
        QCOMPARE(w->txtRemoteCurrent()->text(), QString());
        QVERIFY(!w->session().FtpConnected);

        // Next time the editor lists the profile; choosing it fills the boxes.
        scriptEditor(f, [&flow](frmFTPProperties &e) {
            QCOMPARE(e.cboProfileName()->count(), 1);
            QCOMPARE(e.cboProfileName()->itemText(0), u"Home Site"_s);
            e.cboProfileName()->setCurrentIndex(0);
            Q_EMIT e.cboProfileName()->activated(0);
            QCOMPARE(e.cboHostAddress()->currentText(), flow.site.hostText());
            QCOMPARE(e.txtUID()->text(), u"tester"_s);
            QCOMPARE(e.txtPWD()->text(), u"secret"_s);
            QVERIFY(e.chkPwd()->isChecked());
            e.findChild<QPushButton *>(u"cmdOK"_s)->click();
        });
        w->cmdConnect()->click();
        QVERIFY(f.waitForJobs());
        QVERIFY(w->session().FtpConnected);
        // The file is unchanged byte for byte.
        QCOMPARE(readBytes(dat), record); // choosing and connecting writes nothing
        QCOMPARE(f.home.logText(), QByteArray());
    }

    void sendThenGetBack()
    {
        Flow flow;
        QVERIFY(flow.open());
        AppFixture &f = flow.f;
        frmFTP *w = flow.w;
        flow.connect(flow.profile());
        QVERIFY(w->session().FtpConnected);

        const QString local = f.home.makeFolder(u"My Album"_s);
        writeBytes(local + u"/My Photo.JPG"_s, content(4, 30000));
        w->setDir1Path(local);
        // Sending renames the local file, replacing blanks with "_", and stores it on the server
        // in lower case. Both names are checked below.
        selectOnly(w->lvLocal(), u"My Photo.JPG"_s);
        w->cmdSend()->click();
        QVERIFY(f.waitForJobs());
        // Blanks became "_" on the local file; the server has the name in lower case.
        QVERIFY(!QFileInfo::exists(local + u"/My Photo.JPG"_s));
        QCOMPARE(readBytes(local + u"/My_Photo.JPG"_s), content(4, 30000));
        QCOMPARE(readBytes(flow.site.root + u"/my_photo.jpg"_s), content(4, 30000));
        QCOMPARE(texts(w->lvLocal()), QStringList{u"My_Photo.JPG"_s});
        QVERIFY(texts(w->lvRemote()).contains(u"my_photo.jpg"_s));
        QVERIFY(w->txtMsgs()->toPlainText().contains(u"TRANSFERRED --> My_Photo.JPG"_s));
        // The program is no longer busy and the transfer animation window is gone once the job
        // ends.
        QVERIFY(!f.program().isBusy());
        QVERIFY(!f.program().part<FtpWindows>().animation.isLoaded());

        // Fetched into another folder, byte for byte.
        const QString fetched = f.home.makeFolder(u"fetched"_s);
        w->setDir1Path(fetched);
        selectOnly(w->lvRemote(), u"my_photo.jpg"_s);
        w->cmdGet()->click();
        QVERIFY(f.waitForJobs());
        QCOMPARE(readBytes(fetched + u"/my_photo.jpg"_s), content(4, 30000));
        // Newest on top, so the download line comes first.
        QVERIFY(w->txtMsgs()->toPlainText().startsWith(u"TRANSFERRED --> my_photo.jpg"_s));
        QCOMPARE(texts(w->lvLocal()), QStringList{u"my_photo.jpg"_s});

        // Again: the overwrite question; No keeps the local file and ends the batch.
        writeBytes(fetched + u"/my_photo.jpg"_s, "mine");
        f.dialogs.answerMessageBox(QMessageBox::No);
        w->cmdGet()->click();
        QVERIFY(f.waitForJobs());
        const auto boxes = f.dialogs.shownOfKind(u"messageBox"_s);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, u"File Overwrite"_s);
        QCOMPARE(
            boxes[0].text,
            u"File MY_PHOTO.JPG already exists. Do you want to overwrite the existing file?"_s);
        QCOMPARE(boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
        QVERIFY(w->txtMsgs()->toPlainText().startsWith(u"Transfer Cancelled -->my_photo.jpg"_s));
        QCOMPARE(readBytes(fetched + u"/my_photo.jpg"_s), QByteArray("mine"));
        QCOMPARE(f.home.logText(), QByteArray());
    }

    void refusedLoginShowsInTheLog()
    {
        Flow flow;
        QVERIFY(flow.open());
        frmFTP *w = flow.w;
        // A wrong password gives a refused login on a server that does answer.
        Profile p = flow.profile();
        p.password = u"wrong"_s;
        flow.connect(p);
        QVERIFY(!w->session().FtpConnected);
        QVERIFY(w->txtMsgs()->toPlainText().startsWith(u"Communication error... "_s));
        QCOMPARE(w->cmdConnect()->text(), u"&Disconnect"_s);
        QCOMPARE(w->lvRemote()->topLevelItemCount(), 0);
        w->cmdConnect()->click(); // Disconnect only resets the window
        QVERIFY(flow.f.waitForJobs());
        QCOMPARE(w->cmdConnect()->text(), u"&Connect"_s);
        // No disconnect line is logged, because no session was ever open.
        QVERIFY(!w->txtMsgs()->toPlainText().contains(u"Disconnecting from Host"_s));
    }

    void selfSignedCertificateAskedThenEncrypted()
    {
        // A separate home holds the certificate, so it lies outside the program's home.
        TestHome certificateHome;
        const QString pem = certificateHome.root() + u"/server.pem"_s;
        QVERIFY(FtpServer::makeCertificate(pem));
        FtpServer::Options options;
        options.certificate = pem;
        Flow flow(options);
        QVERIFY(flow.open());
        AppFixture &f = flow.f;
        frmFTP *w = flow.w;

        Profile p = flow.profile();
        p.requireTls = true;
        scriptEditor(f, [p](frmFTPProperties &e) {
            typeNewProfile(e, p);
        });
        QString asked;
        // The certificate question comes as a frmMsgBox prompt, and OK accepts it.
        f.scriptPrompt([&asked](frmMsgBox &box) {
            asked = box.helpText();
            PromptControls::cmdOK(box)->click();
        });
        w->cmdConnect()->click();
        QVERIFY(f.waitForJobs());
        QVERIFY(asked.contains(u"127.0.0.1:"_s + QString::number(flow.site.server->port())));
        QVERIFY(asked.contains(u"fingerprint"_s));
        QVERIFY(asked.contains(u"accept this certificate"_s));
        QVERIFY(w->session().FtpConnected);
        QVERIFY(w->txtMsgs()->toPlainText().contains(u"The session is encrypted (TLS)"_s));
        QCOMPARE(w->lvRemote()->topLevelItemCount(), 4);
        // The TLS requirement is stored per profile name in a file next to the profile file.
        QVERIFY(EncryptionChoices(f.home.home() + u"/glimmerbook.dat.tls"_s).isRequired(p.name));
        QVERIFY(!f.program().msgBox.isLoaded());
        // Takes the text after "fingerprint: " up to the end of that line; the later prompts must
        // show exactly this.
        const QString shown = asked.section(u"fingerprint: "_s, 1).section(u'\n', 0, 0);
        QCOMPARE(shown.size(), 95);

        // The server's certificate is not the one accepted before (renewed): both fingerprints
        // are shown and the new one can be accepted from the window.
        w->cmdConnect()->click(); // Disconnect
        QVERIFY(f.waitForJobs());
        const QString known = f.home.home() + u"/glimmerbook.certificates"_s;
        const QString hostPort = flow.site.hostText();
        // A different fingerprint is made by replacing every 0 in the shown one with 1. It is
        // remembered for this host:port, so the next connect sees a mismatch.
        const QString before = QString(shown).replace(u'0', u'1');
        QVERIFY(
            KnownCertificates::remember(known,
                                        hostPort,
                                        u"sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="_s,
                                        before)
                .ok());
        // First the prompt is refused, then accepted. Refusing keeps the old fingerprint and
        // leaves no connection; accepting replaces the old one.
        const QList<bool> answers{false, true};
        for (const bool accept : answers) {
            asked.clear();
            scriptEditor(f, [](frmFTPProperties &e) {
                e.cboProfileName()->setCurrentIndex(0);
                Q_EMIT e.cboProfileName()->activated(0);
                e.findChild<QPushButton *>(u"cmdOK"_s)->click();
            });
            f.scriptPrompt([&asked, accept](frmMsgBox &box) {
                asked = box.helpText();
                (accept ? PromptControls::cmdOK(box) : PromptControls::cmdCancel(box))->click();
            });
            w->cmdConnect()->click();
            QVERIFY(f.waitForJobs());
            QVERIFY2(asked.contains(u"accepted before: "_s + before), qPrintable(asked));
            QVERIFY(asked.contains(u"shown now: "_s + shown));
            QCOMPARE(w->session().FtpConnected, accept);
            if (!accept) {
                QCOMPARE(KnownCertificates::rememberedFingerprint(known, hostPort), before);
                w->cmdConnect()->click(); // Disconnect
                QVERIFY(f.waitForJobs());
            }
        }
        QCOMPARE(KnownCertificates::rememberedFingerprint(known, hostPort), shown);
        // A single line remains: the accepted fingerprint replaced the old entry rather than being
        // added beside it.
        QCOMPARE(readBytes(known).count('\n'), 1);
    }

    void emptyBoxNoticeThenEditorAgain()
    {
        Flow flow;
        QVERIFY(flow.open());
        AppFixture &f = flow.f;
        frmFTP *w = flow.w;
        Profile p = flow.profile();
        // An empty password makes OK raise a notice, after which the editor shows again. The three
        // handlers below are queued in the order the program will use them.
        p.password.clear();
        scriptEditor(f, [p](frmFTPProperties &e) {
            typeNewProfile(e, p);
        });
        QString notice;
        f.scriptPrompt([&notice](frmMsgBox &box) {
            notice = box.helpText();
            PromptControls::cmdOK(box)->click();
        });
        // The editor shows itself again after the notice; the user fills the box and confirms.
        bool shownAgain = false;
        scriptEditor(f, [&shownAgain](frmFTPProperties &e) {
            shownAgain = e.cboProfileName()->currentText() == u"Home"_s;
            e.txtPWD()->setText(u"secret"_s);
            e.findChild<QPushButton *>(u"cmdOK"_s)->click();
        });
        w->cmdConnect()->click();
        QVERIFY(f.waitForJobs());
        QCOMPARE(notice, u"\nEnter your Password to connect to the remote site"_s);
        QVERIFY(shownAgain);
        // No connection from that confirmation: the editor stays loaded for the next Connect.
        QCOMPARE(w->cmdConnect()->text(), u"&Connect"_s);
        QVERIFY(f.program().part<FtpWindows>().properties.isLoaded());

        scriptEditor(f, [](frmFTPProperties &e) {
            QCOMPARE(e.txtPWD()->text(), u"secret"_s);
            e.findChild<QPushButton *>(u"cmdOK"_s)->click();
        });
        w->cmdConnect()->click();
        QVERIFY(f.waitForJobs());
        QVERIFY(w->session().FtpConnected);
        // One # means one record: the second OK did not add a duplicate profile.
        QCOMPARE(readBytes(f.home.home() + u"/glimmerbook.dat"_s).count('#'), 1);
        // Every queued handler was used, so no showing was skipped or left waiting.
        QCOMPARE(f.dialogs.pendingExecHandlers(), 0);
    }

    void cancelOfTheShownAgainEditorDoesNotStick()
    {
        Flow flow;
        QVERIFY(flow.open());
        AppFixture &f = flow.f;
        frmFTP *w = flow.w;
        Profile p = flow.profile();
        // A name of one blank draws the profile-name notice. The editor shown again afterwards is
        // then cancelled through its cmdCancel.
        p.name = u" "_s;
        scriptEditor(f, [p](frmFTPProperties &e) {
            typeNewProfile(e, p);
        });
        f.scriptPrompt([](frmMsgBox &box) {
            QCOMPARE(box.helpText(), u"\nEnter a Profile Name for the FTP Site"_s);
            PromptControls::cmdOK(box)->click();
        });
        f.dialogs.onExec(ScriptedDialogs::click(u"cmdCancel"_s));
        w->cmdConnect()->click();
        QVERIFY(f.waitForJobs());
        QCOMPARE(w->cmdConnect()->text(), u"&Connect"_s);

        // The next Connect and OK connect: the earlier Cancel is not this showing's answer.
        scriptEditor(f, [](frmFTPProperties &e) {
            e.cboProfileName()->setEditText(u"Home"_s);
            e.findChild<QPushButton *>(u"cmdOK"_s)->click();
        });
        w->cmdConnect()->click();
        QVERIFY(f.waitForJobs());
        QVERIFY(w->session().FtpConnected);
        QVERIFY(!f.program().part<FtpWindows>().properties.isLoaded());
    }

    void windowStaysLiveWhileItWaits()
    {
        AppFixture f;
        FtpServer::Options options;
        // A silent server never answers, so Connect keeps waiting until the timeout.
        options.silent = true;
        FtpServer server(options);
        QVERIFY2(server.start(), qPrintable(server.error()));
        frmFTP *w = openFtp(f);
        QVERIFY(w);
        // QPointer turns null when the window is deleted, which shows that Exit really destroyed
        // it.
        QPointer<frmFTP> guard(w);
        Profile p;
        p.host = u"127.0.0.1:"_s + QString::number(server.port());

        // While Connect waits for the silent server, the window serves its events: the log
        // shows the progress, a second command is refused, and Exit closes the window once the
        // waiting command has ended.
        bool checked = false;
        // Runs 300 ms in, inside the event loop while Connect waits. checked records that these
        // checks ran, since the test otherwise could not tell.
        QTimer::singleShot(300, w, [&] {
            checked = true;
            QVERIFY(w->isWorking());
            QVERIFY(w->txtMsgs()->toPlainText().contains(u"Found Host IP Address"_s));
            w->cmdConnect()->click();
            // The second Connect is refused, and the line busyLine() returns must be the newest in
            // the log.
            QCOMPARE(w->txtMsgs()->toPlainText().section(u'\n', 0, 0), busyLine());
            w->cmdExit()->click();
            // The window still exists right after Exit; it is deleted only once the waiting
            // command has ended.
            QVERIFY(guard);
        });
        scriptEditor(f, [p](frmFTPProperties &e) {
            typeNewProfile(e, p);
        });
        w->cmdConnect()->click();
        QTRY_VERIFY(checked);
        QTRY_VERIFY(!ftpWindow(f));
        QTRY_VERIFY(guard.isNull());
    }

    void closingTheWindowStopsItsTransfer_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::newRow("download") << false;
        QTest::newRow("upload") << true;
    }
    void closingTheWindowStopsItsTransfer()
    {
        QFETCH(bool, upload);
        FtpServer::Options options;
        options.throttleBytesPerSecond = 256 * 1024; // a 4 MiB file takes 16 seconds
        Flow flow(options);
        // 4 MiB, which at the throttle takes long enough for the close to land mid-transfer.
        const QByteArray big = content(6, 4 * 1024 * 1024);
        writeBytes(flow.site.root + u"/big.jpg"_s, big);
        QVERIFY(flow.open());
        AppFixture &f = flow.f;
        frmFTP *w = flow.w;
        const QPointer<frmFTP> guard(w);
        flow.connect(flow.profile());
        QVERIFY(w->session().FtpConnected);
        const QString local = f.home.makeFolder(u"Album"_s);
        const QString temp = f.state().startup.TempFolderPath;
        // The file part way through: on the server under its own name, or in the temporary
        // folder.
        QString partial;
        if (upload) {
            QVERIFY(QFile::remove(flow.site.root + u"/big.jpg"_s));
            writeBytes(local + u"/big.jpg"_s, big);
            w->setDir1Path(local);
            selectOnly(w->lvLocal(), u"big.jpg"_s);
            w->cmdSend()->click();
            // An upload is written to name.gbpart on the server; a download goes to the temporary
            // folder under a Gb44_ prefix.
            partial = flow.site.root + u"/big.jpg.gbpart"_s;
        } else {
            w->setDir1Path(local);
            selectOnly(w->lvRemote(), u"big.jpg"_s);
            w->cmdGet()->click();
            partial = temp + u"/Gb44_big.jpg"_s;
        }
        QVERIFY(w->isWorking());
        // The test waits for bytes in the partial file, so the close comes while the transfer is
        // running.
        QTRY_VERIFY(QFileInfo(partial).size() > 0);
        QTRY_VERIFY(f.program().part<FtpWindows>().animation.isLoaded());

        w->close(); // the window goes at once; its transfer stops
        QTRY_VERIFY(guard.isNull());
        QVERIFY(!f.program().part<FtpWindows>().animation.isLoaded());
        // Allows 10 s for the stopped job to wind down.
        QVERIFY(f.waitForJobs(10000));
        if (upload) {
            // Never half a file under the real name on the server; the local file as it was.
            QVERIFY(!QFileInfo::exists(flow.site.root + u"/big.jpg"_s));
            QCOMPARE(readBytes(local + u"/big.jpg"_s), big);
        } else {
            QVERIFY(!QFileInfo::exists(local + u"/big.jpg"_s));
            // The temporary folder is empty, so the partial download left nothing behind.
            QVERIFY(QDir(temp).isEmpty());
        }
        QCOMPARE(f.home.logText(), QByteArray());

        // The program takes new work, and a new window connects again.
        QVERIFY(!f.program().isBusy());
        QVERIFY(f.run(MainCommand::Ftp));
        flow.w = ftpWindow(f);
        QVERIFY(flow.w);
        scriptEditor(f, [](frmFTPProperties &e) {
            e.cboProfileName()->setCurrentIndex(0);
            Q_EMIT e.cboProfileName()->activated(0);
            e.findChild<QPushButton *>(u"cmdOK"_s)->click();
        });
        flow.w->cmdConnect()->click();
        QVERIFY(f.waitForJobs());
        QVERIFY(flow.w->session().FtpConnected);
    }

    void busyWindowMovesThePaper()
    {
        frmFTPAnimation busy;
        QCOMPARE(busy.windowTitle(), u"Transfer In Progress..."_s);
        QCOMPARE(busy.lblMsg()->text(), u"Transferring...."_s);
        QCOMPARE(busy.tmrAnimation()->interval(), 200);
        QVERIFY(busy.tmrAnimation()->isActive());
        QList<QPoint> steps;
        // The animation is stepped sixteen times by hand. The paper moves 200 across from 800 at y
        // 300: 800 + 12·200 = 3200 at step 12 and 3400 at step 13. It then jumps to 600,700, and
        // back to 800,300 at step 15.
        for (int i = 0; i < 16; ++i) {
            busy.tmrAnimation_Timer();
            steps.append(busy.paperTwips());
        }
        QCOMPARE(steps[0], QPoint(800, 300));
        QCOMPARE(steps[12], QPoint(3200, 300));
        QCOMPARE(steps[13], QPoint(3400, 300));
        QCOMPARE(steps[14], QPoint(600, 700));
        QCOMPARE(steps[15], QPoint(800, 300));
    }
};

int main(int argc, char **argv)
{
    // A screen of 1280 x 1024 instead of the offscreen platform's 800 x 600, so the placement
    // of the windows can be checked against a screen they fit on.
    QTemporaryDir config;
    // This applies only on the offscreen platform with a usable temporary folder; otherwise the
    // platform runs unchanged. config lives for all of main, so the file outlives the application.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && config.isValid()) {
        QFile file(config.filePath(u"screens.json"_s));
        // The JSON describes one screen, which the offscreen plugin reads through its configfile=
        // argument.
        if (file.open(QIODevice::WriteOnly)
            && file.write(R"({"screens": [{"name": "big", "x": 0, "y": 0, "width": 1280,
                "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                > 0) {
            file.close();
            qputenv("QT_QPA_PLATFORM",
                    "offscreen:configfile=" + QFile::encodeName(file.fileName()));
        }
    }
    // The variable must be set before QApplication is built, because the platform plugin is chosen
    // at that point.
    QApplication app(argc, argv);
    TestFtpWindows test;
    // Records this source's folder, so QFINDTESTDATA can find test data relative to it.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_ftpwindows.moc"
