#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QString>

#include "startupsequence.h"
#include "startupvalues.h"

class AppState;
class Dialogs;
class LibraryUi;
class MDIMain;
class Program;
class PublishUi;
class TasksUi;

/// The whole program, built in layer order: the shared state, the program object (window
/// slots, commands, busy guard), the dialog seam, the main window, then one module per window
/// library (LibraryUi, TasksUi, PublishUi), each of which provides its commands and
/// implements the interfaces the lower layers declare. main.cpp runs one; flow tests build the
/// same one with scripted dialogs (tests/support/appfixture.h).
class Application : public QObject
{
    Q_OBJECT

public:
    /// Builds the program for the program home of values with the settings file iniPath. The
    /// dialogs are used when given (tests); otherwise interactive ones, or the non-blocking set
    /// when GLIMMERBOOK_UNATTENDED is "1". Libraries' temporary files are pointed at the
    /// owner-only GBk_Temp before anything can start them.
    Application(const StartupValues &values, const QString &iniPath, Dialogs *dialogs = nullptr);
    ~Application() override;

    AppState &state() const { return *m_state; }
    Program &program() const { return *m_program; }
    MDIMain &mainWindow() const { return *m_mainWindow; }
    LibraryUi &libraryUi() const { return *m_libraryUi; }
    TasksUi &tasksUi() const { return *m_tasksUi; }
    PublishUi &publishUi() const { return *m_publishUi; }

    /// The main window's load (the start-up sequence). Returns false when the program was shut
    /// down during it.
    bool start(const StartupOptions &options = {});
    /// start(), then afterStart (when given), then the event loop until Shutdown; the process's
    /// exit code.
    int run(const std::function<void()> &afterStart = {});
    /// Shutdown was chosen.
    bool hasEnded() const { return m_ended; }

Q_SIGNALS:
    /// Shutdown closed the main window for good.
    void ended();

private:
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<Dialogs> m_ownDialogs;
    std::unique_ptr<Program> m_program;
    std::unique_ptr<MDIMain> m_mainWindow;
    std::unique_ptr<LibraryUi> m_libraryUi;
    std::unique_ptr<TasksUi> m_tasksUi;
    std::unique_ptr<PublishUi> m_publishUi;
    bool m_ended = false;
};

/// Points the temporary files of the libraries the engine uses (libvips, ImageMagick's
/// delegates) at folder through the process environment (TMPDIR, MAGICK_TEMPORARY_PATH). Must
/// run before the engine first starts them.
void pointLibraryTempFilesAt(const QString &folder);
