#pragma once

#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "albumpageview.h"
#include "commandtable.h"
#include "featureseams.h"
#include "jobrunner.h"
#include "mainwindowview.h"
#include "pause.h"
#include "windowslot.h"

class AppState;
class QDialog;
class Dialogs;
class ExifReaderCheck;
class frmBrowser;
class frmMsgBox;
class frmSplash;
class frmTips;
class JobQuestionDialogs;
class Program;

class AlbumPageActions;
class AlbumToPrintPicker;
class PhotoPrinter;
class PhotoViewer;

/// How the features meet besides commands by name: each a small interface one module
/// implements, handed in by the Application (Application's constructor). Any may be null (a test
/// of one window): the feature that needs it then does nothing.
struct FeatureLinks
{
    /// Opening albums, the wizard's page, the promotion catalogue (the library's module).
    AlbumPages *albumPages = nullptr;
    /// The EXIF reader's start-up check (the photo tasks' module).
    const ExifReaderCheck *exifReaderCheck = nullptr;
    /// What the album page asks of the photo tasks: rename in place, viewer, information.
    AlbumPageActions *pageActions = nullptr;
    /// The photo viewer (the photo tasks' module).
    PhotoViewer *viewer = nullptr;
    /// The album picker in mode "print" (the photo tasks' module).
    AlbumToPrintPicker *albumToPrintPicker = nullptr;
    /// The viewer's one-photo print (the publishing module).
    PhotoPrinter *photoPrinter = nullptr;
};

/// Held by long work that still runs in a window's handler (a catalogue batch, a download, a
/// move, printing, a transfer) for as long as it runs; see Program::busy(). It holds the job
/// runner busy, so a token and a running job exclude each other.
class BusyToken
{
public:
    BusyToken() = default;
    explicit BusyToken(Program &program);
    ~BusyToken();
    BusyToken(BusyToken &&other) noexcept;
    BusyToken &operator=(BusyToken &&other) noexcept;
    BusyToken(const BusyToken &) = delete;
    BusyToken &operator=(const BusyToken &) = delete;

private:
    QPointer<Program> m_program;
};

/// The program object: the shared state, the dialog seam, the main window, the single-instance
/// windows, the main window's commands by name, the features' interfaces and the busy guard.
/// Owned by Application; every window gets a reference.
class Program : public QObject
{
    Q_OBJECT

public:
    Program(AppState &state, Dialogs &dialogs, QObject *parent = nullptr);
    ~Program() override;

    AppState &state() const { return m_state; }
    Dialogs &dialogs() const { return m_dialogs; }

    /// The main window as features see it, or nullptr.
    MainWindowView *mainWindow() const { return m_mainWidget ? m_mainWindow : nullptr; }
    /// The main window as a widget (owner of modal windows), or nullptr.
    QWidget *mainWidget() const { return m_mainWidget.data(); }
    void setMainWindow(MainWindowView *window);

    /// The interfaces through which the features meet, handed in by the Application once its
    /// modules are made (tests set those they need).
    FeatureLinks &links() { return m_links; }
    const FeatureLinks &links() const { return m_links; }
    /// The album pages (the library's module), or nullptr.
    AlbumPages *albumPages() const { return m_links.albumPages; }
    /// The EXIF reader's start-up check (the photo tasks' module), or nullptr.
    const ExifReaderCheck *exifReaderCheck() const { return m_links.exifReaderCheck; }

    /// The program's one pause (printing, the note writer's wait); tests switch it off or read
    /// the intervals it was asked for.
    Pauses &pauses() { return m_pauses; }

    /// The program's one job runner: long work runs there, one job at a time; its questions
    /// are shown in dialogs of their own. Stopped (the running job cancelled and waited for)
    /// when the program goes.
    JobRunner &jobs() { return m_jobs; }
    const JobRunner &jobs() const { return m_jobs; }
    /// Starts job on the runner; when another long operation runs, the busy notice is shown
    /// (without waiting for its OK) and false is returned.
    bool startJob(Job job);

    /// The prompt dialog.
    WindowSlot<frmMsgBox> msgBox;
    /// The tip of the day window (its Close and Open handlers only hide it; start-up unloads it).
    WindowSlot<frmTips> tipsWindow;
    /// The splash window, shown at start-up and by Help, About.
    WindowSlot<frmSplash> splashWindow;
    /// The small browser window of Go Online and the website item.
    WindowSlot<frmBrowser> browserWindow;

    /// The tip table, filled once at start-up (LoadTipOfTheDay).
    QStringList tipTable;

    // --- Commands by name ---------------------------------------------------------------------

    /// Offers command: run(command) calls handler. owner is the object whose lifetime bounds
    /// the offer (a module, a window): when it is destroyed the command is withdrawn. A later
    /// provide() for the same command replaces the earlier one. Emits commandsChanged().
    void provide(MainCommand command, QObject *owner, std::function<void()> handler);
    /// Withdraws command; it is shown disabled again.
    void withdraw(MainCommand command);
    bool isProvided(MainCommand command) const;
    /// Runs command. Returns false when nobody provides it, or when it starts long work while
    /// another long operation holds busy() (the user then sees a short notice).
    bool run(MainCommand command);

    // --- One long operation at a time ----------------------------------------------------------

    /// A token held for the length of a long operation that runs in a handler; while any is
    /// held, or a job runs, isBusy() is true and commands that start long work are refused with
    /// a notice.
    [[nodiscard]] BusyToken busy() { return BusyToken(*this); }
    bool isBusy() const { return m_jobs.isBusy(); }
    /// When busy, tells the user so in a short message box that does not wait for its OK (not
    /// the prompt dialog, which may be the running work's progress window) and returns true
    /// (the caller then does nothing); else returns false. The running work goes on.
    bool refuseWhenBusy();
    /// The text of that message box.
    static QString busyNotice();

    // --- Window slots and loaded windows -------------------------------------------------------

    /// Gives slot its factory (make receives the main window as parent) and counts its window as
    /// loaded from load() to unload().
    template <typename W>
    void holdInSlot(WindowSlot<W> &slot, std::function<W *(QWidget *parent)> make)
    {
        slot.setFactory([this, &slot, make] {
            W *window = make(mainWidget());
            trackWindow(window, [&slot] {
                slot.unload();
                return true;
            });
            return window;
        });
        slot.setUnloadHook([this](QWidget *window) {
            untrackWindow(window);
        });
    }

    /// Shows dialog modally with the main window as owner, through the dialog seam (scripted
    /// in tests). Returns the dialog's result; the dialog may be unloaded by then.
    int showModalOver(QDialog &dialog);

    /// Counts a loaded window (album pages, viewer, dialogs) for loadedWindowCount() and
    /// unloadAllWindowsExceptMain() until it is destroyed or untracked. unload closes the window
    /// and returns false when it refused; without one, close() is used and the closed window is
    /// destroyed.
    void trackWindow(QWidget *window, std::function<bool()> unload = {});
    /// Stops counting a window (it was unloaded).
    void untrackWindow(QWidget *window);
    /// Loaded windows, the main window included (the main window counts once).
    int loadedWindowCount() const;
    /// Unloads every loaded window except the main window. An album page may refuse (its close
    /// question answered No); it then stays. Returns true when all are gone.
    bool unloadAllWindowsExceptMain();

    /// The program's one object of type T (a feature's window slots and hooks), made with
    /// T(Program &) on first use and destroyed with the program, newest first.
    template <typename T>
    T &part()
    {
        const std::type_index type(typeid(T));
        auto found = m_parts.find(type);
        if (found == m_parts.end()) {
            auto made = std::make_shared<T>(*this);
            found = m_parts.emplace(type, made.get()).first;
            m_partOrder.emplace_back(type, std::move(made));
        }
        return *static_cast<T *>(found->second);
    }

Q_SIGNALS:
    /// A command was provided or withdrawn.
    void commandsChanged();

private:
    friend class BusyToken;
    struct Tracked
    {
        QPointer<QWidget> window;
        std::function<bool()> unload;
    };
    struct Offer
    {
        QPointer<QObject> owner;
        std::function<void()> handler;
    };

    void holdBusy();
    void releaseBusy();
    void showBusyNotice();

    AppState &m_state;
    Dialogs &m_dialogs;
    MainWindowView *m_mainWindow = nullptr;
    QPointer<QWidget> m_mainWidget;
    FeatureLinks m_links;
    Pauses m_pauses;
    QList<Tracked> m_windows;
    QHash<MainCommand, Offer> m_offers;
    /// Declared before the runner, which withdraws an open question when it stops.
    std::unique_ptr<JobQuestionDialogs> m_jobQuestions;
    JobRunner m_jobs;
    /// The parts by type, for look-up; m_partOrder owns them, oldest first.
    std::map<std::type_index, void *> m_parts;
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> m_partOrder;
};

/// Whether command starts long work that must not run beside another long operation.
bool startsLongWork(MainCommand command);
