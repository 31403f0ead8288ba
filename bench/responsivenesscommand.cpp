// responsiveness [REFERENCE] [--what catalogue|download|email|print|idle|all] [--idle SECONDS]
// How late the window thread's event loop runs while the program's long work goes on, each
// operation started through its main window command as its button starts it, on a fresh program
// home, every window answered as a person would:
//   catalogue  Open Album on an album of 2,000 photos, "categorise" answered Yes
//   download   Download from a card folder of 200 photos into a new album, which it catalogues
//   email      Resize: the e-mail copies of 60 ticked photos of an open album page
//   print      Print: the open album page of 130 photos to a PDF file (no print pauses)
// REFERENCE is the folder make-reference wrote (default: bench-data beside this program's
// folder); the albums and the card are hard links to its photos, so nothing touches them.
// A 4 ms timer on the window thread measures the loop from the command's start until no job
// runs any more. A tick held up by work stands for every tick that fell due meanwhile (an input
// event that arrives during a stall waits for its end), so a stall weighs by its length, not as
// one sample. Goal: p99 <= 16 ms, max <= 50 ms. Before the operations the idle loop is measured
// for two seconds: on a machine busy with other work even an idle window thread waits for a
// processor.

#include <algorithm>
#include <functional>
#include <memory>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>

#include "albumpages.h"
#include "appfixture.h"
#include "application.h"
#include "appstate.h"
#include "benchcommands.h"
#include "benchsupport.h"
#include "catalogue.h"
#include "frmdirlistbox.h"
#include "frmmsgbox.h"
#include "jobrunner.h"
#include "librarycontext.h"
#include "mdimain.h"
#include "pause.h"
#include "program.h"
#include "scripteddialogs.h"
#include "testhome.h"

namespace {

constexpr qint64 kTickNs = 4'000'000;
constexpr qint64 kGiveUpMs = 30 * 60 * 1000;

/// What a person answers in the windows of one operation.
struct Answers
{
    /// The album the Open Album picker opens.
    QString openAlbum;
    /// The folder the manual download's picker takes the photos from.
    QString card;
    /// The new album a download's photos go to (a name in the picker's folder).
    QString downloadAlbum;
    /// The answer to "categorise this album?".
    bool categorise = false;
};

/// Answers every window the program shows: modal ones at once, the ones opened with open()
/// (a job's questions) from the event loop, as a person does while the program goes on. The
/// album pickers and the prompt dialog are answered from Answers; any other window is
/// cancelled. Printing goes to the PDF file given.
class BenchDialogs : public ScriptedDialogs
{
public:
    Answers answers;

    int exec(QDialog &dialog) override
    {
        (void)takeExecHandler(dialog, QStringLiteral("exec"));
        dialog.show();
        answer(dialog);
        dialog.hide();
        return dialog.result();
    }

    void open(QDialog &dialog) override
    {
        (void)takeExecHandler(dialog, QStringLiteral("open"));
        dialog.show();
        ++m_waiting;
        const QPointer<QDialog> window(&dialog);
        QTimer::singleShot(0, qApp, [this, window] {
            --m_waiting;
            if (window) {
                answer(*window);
            }
        });
    }

    /// Questions opened and not answered yet.
    int waiting() const { return m_waiting; }
    /// Windows answered so far.
    int answered() const { return m_answered; }
    /// A window came that the operation does not expect, or too many came.
    bool lost() const { return m_lost; }

private:
    static void click(QDialog &dialog, const char *name)
    {
        if (auto *button = dialog.findChild<QPushButton *>(QLatin1String(name))) {
            button->click();
        } else {
            dialog.reject();
        }
    }

    void answer(QDialog &dialog)
    {
        // A refused answer that keeps coming back must not go round for ever.
        if (++m_answered > 40) {
            m_lost = true;
            dialog.reject();
            return;
        }
        if (auto *picker = qobject_cast<frmDirListBox *>(&dialog)) {
            answerPicker(*picker);
        } else if (auto *box = qobject_cast<frmMsgBox *>(&dialog)) {
            if (box->Tag == u"categorize") {
                click(dialog, answers.categorise ? "cmdOK" : "cmdCancel");
            } else {
                // Notices and the closing messages: OK, where there is one.
                auto *ok = box->findChild<QPushButton *>(QStringLiteral("cmdOK"));
                click(dialog, ok && !ok->isHidden() ? "cmdOK" : "cmdCancel");
            }
        } else {
            Bench::complain(QStringLiteral("responsiveness: unexpected window ")
                            + dialog.objectName());
            m_lost = true;
            dialog.reject();
        }
    }

    void answerPicker(frmDirListBox &picker)
    {
        if (picker.Tag.isEmpty() && !answers.openAlbum.isEmpty()
            && selectPickerFolder(picker, answers.openAlbum)) {
            picker.cmdOK()->click();
        } else if (picker.Tag == u"manualdownload" && !answers.card.isEmpty()) {
            picker.setFolderListPath(answers.card);
            picker.cmdOK()->click();
        } else if (picker.Tag == u"HandleMediaFound" && !answers.downloadAlbum.isEmpty()) {
            picker.txtAlbum()->setText(answers.downloadAlbum);
            picker.cmdOK()->click();
        } else {
            Bench::complain(
                QStringLiteral("responsiveness: unexpected album picker \"%1\"").arg(picker.Tag));
            m_lost = true;
            picker.cmdCancel()->click();
        }
    }

    int m_waiting = 0;
    int m_answered = 0;
    bool m_lost = false;
};

/// The event loop's lateness, in nanoseconds, of every tick that fell due between start() and
/// stop() (read after stop()): a 4 ms timer records when each tick comes, and a gap of g stands for
/// the ticks due at 4, 8, ... ms into it, each late by what was left of g.
class LatencyProbe
{
public:
    LatencyProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(int(kTickNs / 1'000'000));
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            record(now);
            if (m_tick) {
                m_tick(now);
            }
        });
    }

    void start()
    {
        m_clock.start();
        m_last = 0;
        m_ticks.clear();
        m_late.clear();
        m_gaps.clear();
        m_timer.start();
    }

    /// Calls tick on every tick (after it is recorded), with the time since start().
    void onTick(std::function<void(qint64)> tick) { m_tick = std::move(tick); }

    /// Ends the measurement at end (nanoseconds since start()): ticks after it are left out.
    void stop(qint64 end)
    {
        m_timer.stop();
        while (!m_ticks.empty() && m_ticks.back() > end) {
            m_ticks.pop_back();
        }
        m_last = m_ticks.empty() ? 0 : m_ticks.back();
        if (end > m_last) {
            record(end);
        }
        m_late.clear();
        m_gaps.clear();
        qint64 previous = 0;
        for (qint64 tick : m_ticks) {
            const qint64 gap = tick - previous;
            previous = tick;
            m_gaps.push_back(gap);
            for (qint64 due = kTickNs; due <= gap; due += kTickNs) {
                m_late.push_back(gap - due);
            }
            if (gap < kTickNs) {
                m_late.push_back(0);
            }
        }
    }

    qint64 elapsed() const { return m_clock.nsecsElapsed(); }

    /// The lateness at quantile q (0..1), in milliseconds.
    double quantileMs(double q)
    {
        if (m_late.empty()) {
            return 0.0;
        }
        std::sort(m_late.begin(), m_late.end());
        const size_t at = std::min(m_late.size() - 1, size_t(q * double(m_late.size())));
        return m_late[at] / 1e6;
    }

    double maxMs() const
    {
        return m_late.empty() ? 0.0 : *std::max_element(m_late.begin(), m_late.end()) / 1e6;
    }

    /// The longest holds, longest first, as "ms@s" (how long, and when it ended after start()).
    QString worst(int count) const
    {
        std::vector<std::pair<qint64, qint64>> holds; // gap, end
        qint64 previous = 0;
        for (qint64 tick : m_ticks) {
            holds.emplace_back(tick - previous, tick);
            previous = tick;
        }
        std::sort(holds.begin(), holds.end(), std::greater<>());
        QStringList shown;
        for (size_t i = 0; i < holds.size() && int(i) < count; ++i) {
            shown.append(QStringLiteral("%1@%2")
                             .arg(holds[i].first / 1e6, 0, 'f', 0)
                             .arg(holds[i].second / 1e9, 0, 'f', 2));
        }
        return shown.join(QLatin1Char(','));
    }

    /// The share of the time the loop was held up by more than thresholdNs at once.
    double stalledShare(qint64 thresholdNs) const
    {
        qint64 stalled = 0;
        qint64 total = 0;
        for (qint64 gap : m_gaps) {
            total += gap;
            if (gap > thresholdNs) {
                stalled += gap;
            }
        }
        return total > 0 ? double(stalled) / double(total) : 0.0;
    }

private:
    void record(qint64 now)
    {
        m_ticks.push_back(now);
        m_last = now;
    }

    QTimer m_timer;
    std::function<void(qint64)> m_tick;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    /// When each tick came, since start().
    std::vector<qint64> m_ticks;
    /// After stop(): the gaps between the ticks, and the lateness of every tick due in them.
    std::vector<qint64> m_late;
    std::vector<qint64> m_gaps;
};

/// A folder of count hard links (or copies, across file systems) to the reference photos,
/// taken in turn; false when one could not be made.
bool linkPhotos(const QStringList &photos, const QString &folder, int count)
{
    if (!QDir().mkpath(folder) || photos.isEmpty()) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const QString &from = photos.at(i % photos.size());
        const QString to =
            folder + QStringLiteral("/IMG_%1.jpg").arg(i + 1, 5, 10, QLatin1Char('0'));
        if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0
            && !QFile::copy(from, to)) {
            return false;
        }
    }
    return true;
}

int filesIn(const QString &folder)
{
    return int(QDir(folder).entryList(QDir::Files).size());
}

/// Whether the program is done: no job runs or waits, nothing holds the
/// busy guard and no question waits for its answer.
bool settled(Application &app, const BenchDialogs &dialogs)
{
    const Program &program = app.program();
    return !program.isBusy() && !program.jobs().isRunning() && program.jobs().waitingCalls() == 0
        && dialogs.waiting() == 0;
}

/// Lets the event loop run until the program is done; false when it still worked after
/// kGiveUpMs.
bool waitUntilSettled(Application &app, const BenchDialogs &dialogs)
{
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (settled(app, dialogs) || clock.elapsed() > kGiveUpMs) {
            loop.quit();
        }
    });
    poll.start(10);
    loop.exec();
    return settled(app, dialogs);
}

/// One operation: its command, what a person answers, what is set up before the command
/// starts (not measured) and how its result is checked afterwards.
struct Operation
{
    QString name;
    int photos = 0;
    MainCommand command = MainCommand::None;
    /// Makes the folders and opens what must be open; false when that failed.
    std::function<bool(Application &, BenchDialogs &, const TestHome &)> prepare;
    /// Whether the work was done; a short word on what was found.
    std::function<bool(Application &, const TestHome &, QString *)> check;
};

QList<Operation> operations(const QStringList &photos)
{
    // Opens the album through Open Album ("categorise" answered No), as set-up.
    const auto openPage = [](Application &app, BenchDialogs &dialogs, const QString &album) {
        dialogs.answers.openAlbum = album;
        dialogs.answers.categorise = false;
        return app.program().run(MainCommand::OpenAlbum) && waitUntilSettled(app, dialogs)
            && activeAlbumPage(app.program()) != nullptr;
    };

    QList<Operation> list;
    list.append({QStringLiteral("catalogue"),
                 2000,
                 MainCommand::OpenAlbum,
                 [photos](Application &, BenchDialogs &dialogs, const TestHome &home) {
                     const QString album = home.makeFolder(QStringLiteral("Catalogued"));
                     dialogs.answers.openAlbum = album;
                     dialogs.answers.categorise = true;
                     return linkPhotos(photos, album, 2000);
                 },
                 [](Application &app, const TestHome &home, QString *found) {
                     const QString album = home.root() + QStringLiteral("/Catalogued");
                     Result<std::unique_ptr<Catalogue>> catalogue =
                         LibraryContext::fromStartup(app.state().startup).openCatalogue();
                     const Result<qsizetype> records = catalogue
                         ? catalogue.value()->albumRecordCount(album)
                         : Result<qsizetype>(catalogue.failure());
                     *found = QStringLiteral("records=%1").arg(records ? records.value() : -1);
                     return records && records.value() == 2000;
                 }});
    list.append({QStringLiteral("download"),
                 200,
                 MainCommand::Download,
                 [photos](Application &, BenchDialogs &dialogs, const TestHome &home) {
                     const QString card = home.makeFolder(QStringLiteral("card"));
                     dialogs.answers.card = card;
                     dialogs.answers.downloadAlbum = QStringLiteral("Downloaded");
                     dialogs.answers.categorise = false;
                     return linkPhotos(photos, card + QStringLiteral("/DCIM/100CAMERA"), 200);
                 },
                 [](Application &, const TestHome &home, QString *found) {
                     const int copied = filesIn(home.home() + QStringLiteral("/Downloaded"));
                     *found = QStringLiteral("copies=%1").arg(copied);
                     return copied == 200;
                 }});
    list.append({QStringLiteral("email"),
                 60,
                 MainCommand::Resize,
                 [photos, openPage](Application &app, BenchDialogs &dialogs, const TestHome &home) {
                     const QString album = home.makeFolder(QStringLiteral("Mailed"));
                     if (!linkPhotos(photos, album, 60) || !openPage(app, dialogs, album)) {
                         return false;
                     }
                     SelectAllPhotos(app.program());
                     return app.state().SelectedPhotos.count() == 60;
                 },
                 [](Application &, const TestHome &home, QString *found) {
                     const int copies = filesIn(home.root() + QStringLiteral("/All_Email_Photos"));
                     *found = QStringLiteral("copies=%1").arg(copies);
                     return copies == 60;
                 }});
    list.append({QStringLiteral("print"),
                 130,
                 MainCommand::Print,
                 [photos, openPage](Application &app, BenchDialogs &dialogs, const TestHome &home) {
                     const QString album = home.makeFolder(QStringLiteral("Printed"));
                     if (!linkPhotos(photos, album, 130) || !openPage(app, dialogs, album)) {
                         return false;
                     }
                     // The pauses between sheets wait for the printer, not for work.
                     app.program().pauses().setEnabled(false);
                     const QString pdf = home.root() + QStringLiteral("/album.pdf");
                     dialogs.answerPageSetup(true);
                     dialogs.answerPrint(true, [pdf](QPrinter &printer) {
                         printer.setOutputFormat(QPrinter::PdfFormat);
                         printer.setOutputFileName(pdf);
                     });
                     return true;
                 },
                 [](Application &, const TestHome &home, QString *found) {
                     const qint64 bytes =
                         QFileInfo(home.root() + QStringLiteral("/album.pdf")).size();
                     *found = QStringLiteral("pdf_kb=%1").arg(bytes / 1024);
                     return bytes > 0;
                 }});
    return list;
}

/// Runs one operation on a program of its own; prints its line. False when it failed.
bool measure(const Operation &op)
{
    // The program points the temporary folder at its own home; the next one starts afresh.
    AppFixture::SavedEnvironment environment;
    TestHome home;
    BenchDialogs dialogs;
    auto app = std::make_unique<Application>(home.values(), home.iniPath(), &dialogs);
    app->mainWindow().resize(1000, 700);
    app->mainWindow().show();
    QCoreApplication::processEvents();

    if (!op.prepare(*app, dialogs, home) || dialogs.lost()) {
        Bench::complain(QStringLiteral("responsiveness: could not prepare ") + op.name);
        return false;
    }

    LatencyProbe probe;
    QEventLoop loop;
    bool returned = false;
    bool ran = false;
    qint64 settledAt = -1;
    probe.onTick([&](qint64 now) {
        if (!returned) {
            return;
        }
        // The end is the first moment the program is done; a job that its predecessor's end
        // starts puts it off again.
        if (!settled(*app, dialogs)) {
            settledAt = -1;
        } else if (settledAt < 0) {
            settledAt = now;
        } else if (now - settledAt >= 50 * kTickNs) {
            loop.quit();
        }
        if (now > kGiveUpMs * 1'000'000) {
            loop.quit();
        }
    });
    // The command starts from the event loop, as a click on its button does.
    QTimer::singleShot(0, &loop, [&] {
        probe.start();
        ran = app->program().run(op.command);
        returned = true;
    });
    loop.exec();
    const qint64 end = settledAt >= 0 ? settledAt : probe.elapsed();
    probe.stop(end);

    QString found;
    const bool done = settledAt >= 0 && op.check(*app, home, &found) && !dialogs.lost();
    const int logLines = int(home.logText().count('\n'));
    const double seconds = end / 1e9;
    const double p99 = probe.quantileMs(0.99);
    const double max = probe.maxMs();
    Bench::say(QStringLiteral("what=%1 photos=%2 seconds=%3 per_s=%4 p50_ms=%5 p99_ms=%6 "
                              "max_ms=%7 stalled_over_16ms=%8% goal=%9 ran=%10 done=%11 %12 "
                              "windows=%13 log_lines=%14 longest_holds=%15")
                   .arg(op.name)
                   .arg(op.photos)
                   .arg(seconds, 0, 'f', 2)
                   .arg(seconds > 0 ? op.photos / seconds : 0.0, 0, 'f', 1)
                   .arg(probe.quantileMs(0.5), 0, 'f', 2)
                   .arg(p99, 0, 'f', 1)
                   .arg(max, 0, 'f', 1)
                   .arg(100.0 * probe.stalledShare(16'000'000), 0, 'f', 1)
                   .arg(QLatin1String(p99 <= 16.0 && max <= 50.0 ? "met" : "missed"))
                   .arg(ran ? 1 : 0)
                   .arg(done ? 1 : 0)
                   .arg(found)
                   .arg(dialogs.answered())
                   .arg(logLines)
                   .arg(probe.worst(5)));

    app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return done;
}

/// The loop's lateness with nothing to do for some seconds: what the machine's other work costs
/// the window thread, to read the figures of the operations against.
void measureIdle(int seconds)
{
    LatencyProbe probe;
    QEventLoop loop;
    probe.start();
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    probe.stop(probe.elapsed());
    Bench::say(QStringLiteral("what=idle seconds=%1 p50_ms=%2 p99_ms=%3 max_ms=%4 "
                              "longest_holds=%5")
                   .arg(probe.elapsed() / 1e9, 0, 'f', 2)
                   .arg(probe.quantileMs(0.5), 0, 'f', 2)
                   .arg(probe.quantileMs(0.99), 0, 'f', 1)
                   .arg(probe.maxMs(), 0, 'f', 1)
                   .arg(probe.worst(5)));
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly)
        ? QString::fromLatin1(file.readAll().trimmed()).section(QLatin1Char(' '), 0, 2)
        : QStringLiteral("?");
}

} // namespace

int runResponsiveness(const QStringList &args)
{
    const QStringList rest =
        Bench::positional(args, {QStringLiteral("--what"), QStringLiteral("--idle")});
    const QString what = Bench::option(args, QStringLiteral("--what"), QStringLiteral("all"));
    const QString reference = rest.isEmpty()
        ? QCoreApplication::applicationDirPath() + QStringLiteral("/../bench-data")
        : rest.first();
    const QStringList names = QDir(reference + QStringLiteral("/photos"))
                                  .entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    QStringList photos;
    for (const QString &name : names) {
        photos << QDir(reference).absoluteFilePath(QStringLiteral("photos/") + name);
    }
    const QList<Operation> all = operations(photos);
    QList<Operation> chosen;
    for (const Operation &op : all) {
        if (what == u"all" || what == op.name) {
            chosen << op;
        }
    }
    if (rest.size() > 1 || (chosen.isEmpty() && what != u"idle")) {
        Bench::complain(
            QStringLiteral("usage: glimmerbook-bench responsiveness [REFERENCE] "
                           "[--what catalogue|download|email|print|idle|all] [--idle SECONDS]"));
        return 2;
    }
    if (photos.isEmpty()) {
        Bench::complain(QStringLiteral("no photos in %1/photos: run 'glimmerbook-bench "
                                       "make-reference %1' first")
                            .arg(reference));
        return 2;
    }
    Bench::say(QStringLiteral("reference=%1 photos=%2 load=%3")
                   .arg(QDir(reference).absolutePath())
                   .arg(photos.size())
                   .arg(loadAverage()));
    measureIdle(
        std::max(1, Bench::option(args, QStringLiteral("--idle"), QStringLiteral("2")).toInt()));
    bool ok = true;
    for (const Operation &op : chosen) {
        ok = measure(op) && ok;
    }
    Bench::say(QStringLiteral("load=%1").arg(loadAverage()));
    return ok ? 0 : 1;
}
