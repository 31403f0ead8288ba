// The viewer and the photo information window as the user sees them: a table per window of what
// the user does and what must be seen (read through the accessibility tree, the widgets' places
// on screen, or pixels where a colour matters), on real JPEG files, in the whole program.

#include <sys/mount.h>

#include <QAccessible>
#include <QComboBox>
#include <QFileSystemModel>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QTreeView>

#include "appfixture.h"
#include "appstate.h"
#include "driventicker.h"
#include "exivtestdata.h"
#include "frmblank.h"
#include "frmchildmain.h"
#include "frmdirlistbox.h"
#include "frmexifinfo.h"
#include "mdimain.h"
#include "picturemaker.h"
#include "program.h"

using namespace Qt::StringLiterals;

namespace {

/// The main window at size, laid out, with the panel height start-up reserves for the viewer
/// (after the gauge has its look, as start-up does).
void sizeMainWindow(AppFixture &f, QSize size)
{
    // The drive gauge gets its look before the resize, so the layout below sizes the panel with
    // it.
    f.main().DisplayDriveSpaceInfo();
    f.main().resize(size);
    f.main().layout()->activate();
    QCoreApplication::processEvents();
    // Read after the layout has settled, so the reserved height matches the new window size, in
    // twips, stored as text as the start-up state keeps it.
    f.state().startup.ReservedPanelHeight = QString::number(f.main().reservedPanelHeightTwips());
}

QString shown(const QRect &r)
{
    // Formats a rectangle for failure messages, for example "320 x 200 at (10, 20)".
    return u"%1 x %2 at (%3, %4)"_s.arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

QString accessibleText(QWidget *widget, QAccessible::Text kind = QAccessible::Name)
{
    // Returns an empty string when the widget has no accessibility interface, which then fails any
    // non-empty expectation.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(kind) : QString();
}

/// The widget's rectangle in the coordinates of ancestor.
QRect rectIn(QWidget *widget, QWidget *ancestor)
{
    // The widget's top-left is mapped into the ancestor's coordinates and keeps its own size.
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

/// True when the widget is shown and wholly inside the main window's window area, where
/// nothing hides it.
bool wholeInWindowArea(QWidget *widget, AppFixture &f)
{
    // The MDI area's viewport is the visible part of the window area, so a rectangle sticking out
    // of it is scrolled or clipped.
    QWidget *area = f.main().mdiArea()->viewport();
    return widget->isVisible() && area->rect().contains(rectIn(widget, area));
}

/// The lightness spread of a picture: how far apart its darkest and lightest pixels are.
int lightnessSpread(const QImage &image)
{
    // Every third pixel is sampled in each direction to keep it quick. An empty image leaves the
    // start values and gives -255.
    int low = 255, high = 0;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            const int l = QColor(image.pixel(x, y)).lightness();
            low = std::min(low, l);
            high = std::max(high, l);
        }
    }
    return high - low;
}

/// A blank spot of each widget whose colour is checked: the viewer's own corner, the panel's
/// empty foot, the lines' left end (their text is centred).
QPoint blankSpot(QWidget *widget)
{
    // The adjust panel is checked 6 pixels above its bottom, in the middle, below its controls.
    if (widget->objectName() == u"pnlAdjust") {
        return QPoint(widget->width() / 2, widget->height() - 6);
    }
    if (widget->objectName() == u"frmBlank") {
        // Near the viewer's top-left corner, away from the centred photo frame.
        return QPoint(3, 3);
    }
    // The info lines and holder are checked 4 pixels from the left, halfway down, clear of the
    // centred text.
    return QPoint(4, widget->height() / 2);
}

QColor colourAt(QWidget *widget, QPoint spot)
{
    // grab renders the widget with its children, so the colour is what the screen would show
    // there.
    return widget->grab().toImage().pixelColor(spot);
}

/// A folder mounted read-only over itself while this lives.
class ReadOnlyFolder
{
public:
    // Binds the folder onto itself, then remounts that bind read-only; on Linux a bind cannot be
    // made read-only in one call. Both need the right to mount; if the remount fails the bind is
    // detached again and isMounted reports false.
    explicit ReadOnlyFolder(const QString &path)
        : m_path(QFile::encodeName(path))
    {
        m_mounted = mount(m_path.constData(), m_path.constData(), nullptr, MS_BIND, nullptr) == 0;
        if (m_mounted
            && mount(nullptr,
                     m_path.constData(),
                     nullptr,
                     MS_REMOUNT | MS_BIND | MS_RDONLY,
                     nullptr)
                != 0) {
            umount2(m_path.constData(), MNT_DETACH);
            m_mounted = false;
        }
    }
    // MNT_DETACH lazily unmounts, so the folder is freed even if a file in it is still open.
    ~ReadOnlyFolder()
    {
        if (m_mounted) {
            umount2(m_path.constData(), MNT_DETACH);
        }
    }
    // Copying is blocked so that only one object ever unmounts the folder.
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;
    bool isMounted() const { return m_mounted; }

private:
    QByteArray m_path;
    bool m_mounted = false;
};

/// One row of the viewer's table, played in the whole program.
struct ViewerRun
{
    explicit ViewerRun(AppFixture &fixture)
        : f(fixture)
    {}

    // One row's state: steps fill these fields, and the sights read them afterwards.
    AppFixture &f;
    QList<QString> photos;
    // The folder page the thumbnails are double-clicked on.
    frmChildMain *page = nullptr;
    // Set by open to the newest MDI child; null until then and when it did not open.
    frmBlank *viewer = nullptr;
    // Set by the ticker factory each time the viewer builds a slide show; stays null if none was
    // built, and tick then does nothing.
    DrivenTicker *clock = nullptr;
    // Colours at each blank spot, taken when the viewer opened, for the "keeps its colour" sights.
    QHash<QString, QColor> coloursBefore;
    int spreadBefore = 0;
    // How many message boxes had run before the last open, so "no notice" counts only those after
    // it.
    qsizetype noticesBefore = 0;
    // Each photo's bytes as written, keyed by its index, for the "unchanged" sight.
    QHash<int, QByteArray> bytesBefore;
    // Failures are gathered rather than stopping at the first, so one run reports all of them.
    QStringList problems;
    std::unique_ptr<ReadOnlyFolder> album;
    // Set when the read-only mount could not be made; the row is then skipped.
    bool skipped = false;

    QWidget *named(const QString &name) const
    {
        // Without a viewer no control can be found, and callers record a failure.
        if (!viewer) {
            return nullptr;
        }
        // "frmBlank" names the viewer itself, since findChild only searches below it.
        return name == u"frmBlank" ? viewer : viewer->findChild<QWidget *>(name);
    }

    void fail(const QString &what) { problems.append(what); }

    /// The photo as the viewer paints it.
    QImage shownPhoto() const { return viewer->ImageMan1()->grab().toImage(); }

    void open(int index)
    {
        // Counted before the double-click, so a notice raised while opening also breaks "no
        // notice".
        noticesBefore = f.dialogs.execNames().count(u"frmMsgBox"_s);
        page->imX_DblClick(index);
        const QList<QMdiSubWindow *> frames = f.main().mdiArea()->subWindowList();
        // The viewer is taken as the last sub-window in the MDI list.
        viewer = frames.isEmpty() ? nullptr : qobject_cast<frmBlank *>(frames.last()->widget());
        if (!viewer) {
            return fail(u"no viewer opened"_s);
        }
        // Events are processed so the viewer is painted before its colours and the photo's spread
        // are sampled.
        QCoreApplication::processEvents();
        for (const QString &name :
             {u"frmBlank"_s, u"pnlAdjust"_s, u"pnlPicInfo"_s, u"pnlHolder"_s}) {
            coloursBefore.insert(name, colourAt(named(name), blankSpot(named(name))));
        }
        spreadBefore = lightnessSpread(shownPhoto());
    }

    void step(const QString &line)
    {
        // A step is a verb and a control's object name, then words that belong to the verb.
        const QStringList w = line.split(u' ');
        const QString verb = w.value(0);
        if (verb == u"open") {
            return open(w.value(1).toInt());
        }
        if (verb == u"colour") {
            // Queues the answer for the next colour dialog, so it must come before the click that
            // opens one.
            f.dialogs.answerColor(QColor(w.value(1)));
            return;
        }
        if (verb == u"read-only") {
            // The album's folder becomes a read-only medium, as a CD is (root may not write it
            // either).
            album = std::make_unique<ReadOnlyFolder>(photos.value(0).section(u'/', 0, -2));
            if (!album->isMounted()) {
                skipped = true;
            }
            return;
        }
        if (verb == u"tick") {
            if (clock) {
                clock->tick();
            }
            return;
        }
        QWidget *target = named(w.value(1));
        if (!target) {
            return fail(u"no control for: "_s + line);
        }
        if (verb == u"click") {
            QTest::mouseClick(target, Qt::LeftButton);
        } else if (verb == u"choose") {
            auto *list = qobject_cast<QComboBox *>(target);
            // Entry text may hold spaces, so every word after the control name is joined back.
            const int at = list ? list->findText(w.mid(2).join(u' ')) : -1;
            if (at < 0) {
                return fail(u"no entry for: "_s + line);
            }
            list->setCurrentIndex(at);
            // setCurrentIndex does not emit activated, which only user interaction sends, so it is
            // emitted here as the application expects.
            Q_EMIT list->activated(at);
        } else if (verb == u"step") {
            if (auto *slider = qobject_cast<QSlider *>(target)) {
                // One single step up; from the neutral 50 the contrast slider stands at 51.
                slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            }
        } else {
            fail(u"unknown step: "_s + line);
        }
        // Lets the application finish what the step queued before the next step or sight.
        QCoreApplication::processEvents();
    }

    void see(const QString &line)
    {
        const QStringList w = line.split(u' ');
        const QString what = w.value(1);
        const QString rest = w.mid(2).join(u' ');
        // Non-widget sights come first; "what" is only read by the widget sights further down.
        if (line == u"no notice") {
            if (f.dialogs.execNames().count(u"frmMsgBox"_s) != noticesBefore) {
                fail(u"a notice was shown"_s);
            }
            return;
        }
        if (w.value(0) == u"log") {
            // The log check is a substring match on the rest of the line.
            if (!f.home.logText().contains(w.mid(1).join(u' ').toUtf8())) {
                fail(u"not in the log: "_s + line);
            }
            return;
        }
        if (w.value(0) == u"unchanged") {
            const int index = w.value(1).toInt();
            QFile file(photos.value(index));
            // A file that cannot be opened counts as changed.
            if (!file.open(QIODevice::ReadOnly) || file.readAll() != bytesBefore.value(index)) {
                fail(u"the photo changed: "_s + line);
            }
            return;
        }
        QWidget *target = named(w.value(0));
        if (!target) {
            return fail(u"nothing to see for: "_s + line);
        }
        if (what == u"says" || what == u"starts") {
            const QString text = accessibleText(target);
            if (what == u"says" ? text != rest : !text.startsWith(rest)) {
                fail(u"%1 reads \"%2\", expected: %3"_s.arg(w.value(0), text, line));
            }
            // Text that is right but not fully inside the window area is still a failure, since
            // the user could not read it.
            if (!wholeInWindowArea(target, f)) {
                fail(u"%1 is not seen: %2 outside %3"_s.arg(w.value(0))
                         .arg(shown(rectIn(target, f.main().mdiArea()->viewport())))
                         .arg(shown(f.main().mdiArea()->viewport()->rect())));
            }
        } else if (what == u"value") {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(target);
            // -1 when the widget offers no value interface, which never matches an expected value.
            const int value = face && face->valueInterface()
                ? face->valueInterface()->currentValue().toInt()
                : -1;
            if (value != rest.toInt()) {
                fail(u"%1 stands at %2: %3"_s.arg(w.value(0)).arg(value).arg(line));
            }
        } else if (what == u"keeps" && rest == u"its contrast") {
            const int spread = lightnessSpread(shownPhoto());
            // The spread must stay at least 90% of the spread at open. Before 200: 179 fails (1790
            // < 1800), 180 passes.
            if (spread * 10 < spreadBefore * 9) {
                fail(u"the photo went flat: spread %1, was %2"_s.arg(spread).arg(spreadBefore));
            }
        } else if (what == u"keeps" && rest == u"its colour") {
            const QColor now = colourAt(target, blankSpot(target));
            if (now != coloursBefore.value(w.value(0))) {
                fail(u"%1 turned %2 (was %3)"_s.arg(w.value(0),
                                                    now.name(),
                                                    coloursBefore.value(w.value(0)).name()));
            }
        } else if (what == u"shows") {
            const QColor now = colourAt(target, blankSpot(target));
            if (now != QColor(rest)) {
                fail(u"%1 shows %2: %3"_s.arg(w.value(0), now.name(), line));
            }
        } else if (what == u"border") {
            // The middle of each side of the border, between the bevel and the photo.
            const QImage frame = target->grab().toImage();
            // Half the border width plus one pixel in from each edge. For a border of 10 that is
            // 6, the middle of the border band.
            const int half = 1 + viewer->borderWidth() / 2;
            for (const QPoint spot : {QPoint(half, frame.height() / 2),
                                      QPoint(frame.width() - 1 - half, frame.height() / 2),
                                      QPoint(frame.width() / 2, half),
                                      QPoint(frame.width() / 2, frame.height() - 1 - half)}) {
                if (frame.pixelColor(spot) != QColor(rest)) {
                    fail(u"the border is %1 at (%2, %3): %4"_s.arg(frame.pixelColor(spot).name())
                             .arg(spot.x())
                             .arg(spot.y())
                             .arg(line));
                }
            }
        } else if (what == u"fits") {
            // Inside the viewer, clear of the panel and the two lines, the photo's shape kept.
            const QRect frame = target->geometry();
            // The photo's own pixel size, not the frame's, is the shape to keep.
            const QSize photo(viewer->picture().imageWidth(), viewer->picture().imageHeight());
            // The room for the frame ends at the adjust panel's left edge and the info line's top.
            const int right = named(u"pnlAdjust"_s)->geometry().left();
            const int bottom = named(u"pnlPicInfo"_s)->geometry().top();
            if (frame.left() < 0 || frame.top() < 0 || frame.right() >= right
                || frame.bottom() >= bottom || !target->isVisible()) {
                fail(u"the frame %1 leaves the room left of %2 and above %3"_s.arg(shown(frame))
                         .arg(right)
                         .arg(bottom));
            }
            const double shape = double(frame.width()) / frame.height();
            const double photoShape = double(photo.width()) / photo.height();
            // The shapes may differ by 3% for rounding. For a 4:1 photo the frame's shape must lie
            // between 3.88 and 4.12.
            if (qAbs(shape / photoShape - 1.0) > 0.03) {
                fail(u"the frame's shape %1 is not the photo's %2"_s.arg(shape).arg(photoShape));
            }
        } else {
            fail(u"unknown sight: "_s + line);
        }
    }
};

} // namespace

class TestViewerWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void viewerShows_data();
    void viewerShows();
    void photoInformationShows_data();
    void photoInformationShows();
};

// Each row: the main window size, photos written as p0.jpg and on, the steps the user takes, and
// the sights that must then hold.
void TestViewerWindows::viewerShows_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QList<QSize>>("photos");
    QTest::addColumn<QStringList>("does");
    QTest::addColumn<QStringList>("sees");
    const QSize small(1024, 720);
    const QSize large(1600, 980);
    // Three photos, each a different size.
    const QList<QSize> three{QSize(400, 300), QSize(401, 300), QSize(402, 300)};

    QTest::newRow("slide show plays, 1024 x 720")
        << small << three << QStringList{u"open 0"_s, u"click cmdSlide"_s}
        << QStringList{u"pnlHolder says Playing.."_s};
    QTest::newRow("slide show counts, 1600 x 980")
        << large << three << QStringList{u"open 0"_s, u"click cmdSlide"_s, u"tick"_s}
        << QStringList{u"pnlHolder says Photo 1 of 3"_s, u"pnlPicInfo starts Name:- p0.jpg"_s};
    QTest::newRow("slide show finishes, 1024 x 720")
        << small << three
        << QStringList{u"open 0"_s, u"click cmdSlide"_s, u"tick"_s, u"tick"_s, u"tick"_s, u"tick"_s}
        << QStringList{u"pnlHolder says Finished"_s, u"pnlPicInfo starts Name:- p2.jpg"_s};
    QTest::newRow("slide show paused, 1600 x 980")
        << large << three << QStringList{u"open 0"_s, u"click cmdSlide"_s, u"click lblPause"_s}
        << QStringList{u"pnlHolder says Paused"_s};
    QTest::newRow("slide show stopped, 1024 x 720")
        << small << three << QStringList{u"open 0"_s, u"click cmdSlide"_s, u"click lblStop"_s}
        << QStringList{u"pnlHolder says Stopped"_s};

    // Next from the first photo reaches the last after two clicks. Further clicks only say
    // Finished, and Previous then steps back to p1.
    QTest::newRow("Next past the end, then Previous, stays in the album")
        << small << three
        << QStringList{u"open 0"_s,
                       u"click cmdNext"_s,
                       u"click cmdNext"_s,
                       u"click cmdNext"_s,
                       u"click cmdNext"_s,
                       u"click cmdPrevious"_s}
        << QStringList{u"pnlHolder says Finished"_s,
                       u"pnlPicInfo starts Name:- p1.jpg"_s,
                       u"pnlPicHolder fits"_s,
                       u"no notice"_s};
    QTest::newRow("Next past the end again stays on the last photo")
        << small << three
        << QStringList{u"open 1"_s, u"click cmdNext"_s, u"click cmdNext"_s, u"click cmdNext"_s}
        << QStringList{u"pnlHolder says Finished"_s,
                       u"pnlPicInfo starts Name:- p2.jpg"_s,
                       u"no notice"_s};

    // The word after read-only is not read; the step mounts the album's folder read-only.
    QTest::newRow("a photo on a read-only medium: its turn is logged and said")
        << small << QList<QSize>{QSize(320, 200)}
        << QStringList{u"open 0"_s, u"read-only album"_s, u"click cmdRotate"_s}
        << QStringList{u"pnlHolder says Turned on screen only: the photo is read-only."_s,
                       u"log Error in [MDIMain - imgMnuRotate_Click] Permission denied - 70"_s,
                       u"unchanged 0"_s};

    QTest::newRow("4:1 panorama, 1024 x 720")
        << small << QList<QSize>{QSize(4000, 1000)} << QStringList{u"open 0"_s}
        << QStringList{u"pnlPicHolder fits"_s};
    QTest::newRow("4:1 panorama, 1600 x 980")
        << large << QList<QSize>{QSize(4000, 1000)} << QStringList{u"open 0"_s}
        << QStringList{u"pnlPicHolder fits"_s};
    QTest::newRow("narrow strip shown at its own size")
        << small << QList<QSize>{QSize(200, 1500)} << QStringList{u"open 0"_s}
        << QStringList{u"pnlPicHolder fits"_s};

    // Contrast opens at 50, its neutral value.
    QTest::newRow("contrast starts neutral, a step right keeps the photo")
        << small << QList<QSize>{QSize(640, 480)}
        << QStringList{u"open 0"_s, u"step sliderContrast"_s}
        << QStringList{u"sliderContrast value 51"_s, u"ImageMan1 keeps its contrast"_s};
    QTest::newRow("Reset puts contrast back to neutral")
        << small << QList<QSize>{QSize(640, 480)}
        << QStringList{u"open 0"_s, u"step sliderContrast"_s, u"choose cboFilter Reset"_s}
        << QStringList{u"sliderContrast value 50"_s};

    // The border width is chosen first so the border is wide enough for the colour sample inside
    // it.
    QTest::newRow("Border Color shows on a border 10 wide")
        << small << QList<QSize>{QSize(640, 480)}
        << QStringList{u"open 0"_s,
                       u"choose cboBorderWdth 10"_s,
                       u"colour #ff0000"_s,
                       u"click cmdBorderColor"_s}
        << QStringList{u"pnlPicHolder border #ff0000"_s};

    QTest::newRow("Background colours the viewer only")
        << small << QList<QSize>{QSize(640, 480)}
        << QStringList{u"open 0"_s, u"colour #202020"_s, u"click cmdBackground"_s}
        << QStringList{u"frmBlank shows #202020"_s,
                       u"pnlAdjust keeps its colour"_s,
                       u"pnlPicInfo keeps its colour"_s,
                       u"pnlHolder keeps its colour"_s};
}

void TestViewerWindows::viewerShows()
{
    QFETCH(QSize, window);
    QFETCH(QList<QSize>, photos);
    QFETCH(QStringList, does);
    QFETCH(QStringList, sees);

    AppFixture f;
    ViewerRun run(f);
    // Every slide show the viewer builds gets a hand-ticked clock, and run.clock points at the
    // newest, so "tick" steps drive it.
    f.program().part<ViewerPart>().slideTicker = [&run] {
        auto made = std::make_unique<DrivenTicker>(false);
        run.clock = made.get();
        return made;
    };
    // The window is sized before any photo opens, because the viewer reads the reserved panel
    // height when it is laid out.
    sizeMainWindow(f, window);
    const QString album = f.home.makeFolder(u"album"_s);
    for (int i = 0; i < photos.size(); ++i) {
        run.photos.append(album + u"/p%1.jpg"_s.arg(i));
        QVERIFY(PictureMaker::writePhoto(run.photos.last(), photos.at(i), i));
        QFile file(run.photos.last());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Bytes are kept from before any step, as the reference for "unchanged".
        run.bytesBefore.insert(i, file.readAll());
    }
    run.page = f.openFolderPage(album);
    QVERIFY(run.page);

    for (const QString &line : std::as_const(does)) {
        run.step(line);
    }
    // Checked only after the steps, so the other steps of a skipped row still run first.
    if (run.skipped) {
        QSKIP("a read-only medium needs root's right to mount");
    }
    for (const QString &line : std::as_const(sees)) {
        run.see(line);
    }
    // All failures of the row are shown together, one per line.
    QVERIFY2(run.problems.isEmpty(), qPrintable(run.problems.join(u"\n"_s)));
}

void TestViewerWindows::photoInformationShows_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("label");
    // A single 510-character word with no break point for the label to wrap at.
    const QString word = QString(510, u'W');
    QString words;
    // 85 x "Maker " is 510 characters; trimming drops the final space, leaving 509.
    for (int i = 0; i < 85; ++i) {
        words += u"Maker "_s;
    }
    QTest::newRow("510-character Make, one word") << u"Exif.Image.Make"_s << word << u"lblMake"_s;
    QTest::newRow("510-character Model, many words")
        << u"Exif.Image.Model"_s << words.trimmed() << u"lblModel"_s;
    QTest::newRow("long date") << u"Exif.Photo.DateTimeOriginal"_s << word << u"lblImageCreated"_s;
}

void TestViewerWindows::photoInformationShows()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, label);
    AppFixture f;
    const QString album = f.home.makeFolder(u"info"_s);
    const QString path = album + u"/cam.jpg"_s;
    QVERIFY(PictureMaker::writePhoto(path, QSize(320, 240)));
    const QByteArray tag = key.toLatin1();
    // The tag name is passed as Latin-1 bytes, as the test data helper takes it.
    QVERIFY(ExivTestData::set(path, {{tag.constData(), value}}));
    frmChildMain *page = f.openFolderPage(album);
    QVERIFY(page);

    QStringList problems;
    bool opened = false;
    // The checks run while the information window is being shown, since its dialog runs modally
    // inside the click below.
    f.dialogs.onExec(ScriptedDialogs::showing<frmEXIFInfo>([&](frmEXIFInfo &window) {
        opened = true;
        QCoreApplication::processEvents();
        const QRect screen = window.screen()->availableGeometry();
        // The whole frame, title bar included, must fit the screen's available area.
        if (!screen.contains(window.frameGeometry())) {
            problems << u"the window %1 leaves the screen %2"_s.arg(shown(window.frameGeometry()),
                                                                    shown(screen));
        }
        for (const QString &name : {u"cmdSave"_s, u"cmdExit"_s, label}) {
            QWidget *w = window.findChild<QWidget *>(name);
            const QRect onScreen(w->mapToGlobal(QPoint(0, 0)), w->size());
            if (!w->isVisible() || !screen.contains(onScreen)) {
                problems << u"%1 at %2 is off the screen %3"_s.arg(name,
                                                                   shown(onScreen),
                                                                   shown(screen));
            }
        }
        // The whole value is still there for the reader: in the label's text and its tip.
        QLabel *values = window.valueLabel(label);
        // The label's text is a colon and four spaces, then the full value, untruncated.
        if (accessibleText(values) != u":    "_s + value) {
            problems << u"%1 reads \"%2\""_s.arg(label, accessibleText(values).left(40));
        }
        if (!values->toolTip().contains(value)) {
            problems << u"%1 has no tip with the whole value"_s.arg(label);
        }
    }));
    // Opens the information window for the first photo of the page; "opened" proves the hook above
    // ran.
    page->imgCamera_Click(0);

    QVERIFY(opened);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u"\n"_s)));
}

QTEST_MAIN(TestViewerWindows)
#include "tst_viewerwindows.moc"
