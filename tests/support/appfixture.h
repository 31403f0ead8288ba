#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QPair>

#include "application.h"
#include "asyncdialogs.h"
#include "commandtable.h"
#include "testhome.h"

class frmChildMain;
class frmDirListBox;
class frmMsgBox;

/// Selects folder in the album picker's folder list, as a click does; false when it is not
/// listed there.
bool selectPickerFolder(frmDirListBox &picker, const QString &folder);

/// The whole program as it runs, on a fresh program home, with scripted dialogs: the same
/// Application that main.cpp builds (modules, commands, interfaces), its main window shown.
/// Flow tests run commands by name (run()) and script every modal window in dialogs; a job's
/// questions (opened with open()) take the same scripts, answered from the event loop.
struct AppFixture
{
    AppFixture();
    ~AppFixture();

    /// Runs a main window command by name, as its button or menu item does, and waits for the
    /// job it started (if any) to end, its closing step included.
    bool run(MainCommand command);
    /// Runs a main window command by name and returns at once, its job (if any) still running.
    bool start(MainCommand command);
    /// Lets the event loop run until no job runs; false when one still ran after timeoutMs.
    bool waitForJobs(int timeoutMs = 60000);

    /// The next modal album picker runs step, then closes as a modal loop would.
    void scriptPicker(std::function<void(frmDirListBox &)> step);
    /// The next modal prompt dialog runs step, then closes as a modal loop would.
    void scriptPrompt(std::function<void(frmMsgBox &)> step);

    /// Opens album through Open Album as a page of its folder (the categorise question answered
    /// No); the page, or nullptr when none opened.
    frmChildMain *openFolderPage(const QString &album);

    /// The album pages loaded, oldest first.
    QList<frmChildMain *> pages();
    /// The only album page once its fill has ended, or nullptr when there is none or more than
    /// one.
    frmChildMain *onlyPage();

    AppState &state() const { return app->state(); }
    Program &program() const { return app->program(); }
    MDIMain &main() const { return app->mainWindow(); }

    /// The process's temporary-folder variables before the Application pointed them at its
    /// GBk_Temp; restored when the fixture goes, so later fixtures make their homes as usual.
    struct SavedEnvironment
    {
        SavedEnvironment();
        ~SavedEnvironment();
        QList<QPair<QByteArray, std::optional<QByteArray>>> values;
    } savedEnvironment;
    TestHome home;
    AsyncDialogs dialogs;
    std::unique_ptr<Application> app;
};
