// The program entry: one running copy per user, then an Application (src/app/application.h).
//
// Command line: glimmerbook [--help] [--version] [FILE | FOLDER]... opens each photo in a viewer
// and each folder as an album, through the running copy when there is one (commandline.h).
//
// Environment:
//   GLIMMERBOOK_HOME          the program home (default ~/Glimmerbook)
//   XDG_CONFIG_HOME           where glimmerbook/win.ini lives (default ~/.config)
//   GLIMMERBOOK_UNATTENDED=1  run without a person: modal windows close at once, questions are
//                             answered No, no browser starts (used by the tests that start the
//                             program as a process)
//   GLIMMERBOOK_TEST_CONTROL=1  the running instance also answers "state", "close",
//                             "shutdown", "viewer" and "album" on its local socket (tests only)

#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QTimer>

#include "application.h"
#include "appstate.h"
#include "commandline.h"
#include "filename.h"
#include "mdimain.h"
#include "memorytuning.h"
#include "settingsstore.h"
#include "singleinstance.h"
#include "startupvalues.h"

namespace {

/// Answers the requests that later starts of the program (and the tests) send.
void wireInstance(SingleInstance &instance, Application &application)
{
    MDIMain &window = application.mainWindow();
    const bool testControl = qEnvironmentVariable("GLIMMERBOOK_TEST_CONTROL") == u"1";
    instance.setHandler([&window, &application, testControl](const QString &request) -> QString {
        if (request == SingleInstance::kShowRequest) {
            window.showMaximisedInFront();
            return QStringLiteral("shown");
        }
        if (const std::optional<QString> path = SingleInstance::pathOfOpenRequest(request)) {
            // After the reply: the starting copy need not wait for an album to open.
            QTimer::singleShot(0, &application, [&application, path = *path] {
                openFromCommandLine(application, path);
            });
            return QStringLiteral("opening");
        }
        if (!testControl) {
            return {};
        }
        if (request == u"state") {
            if (!window.isVisible()) {
                return QStringLiteral("hidden");
            }
            return window.isMaximized() ? QStringLiteral("visible maximized")
                                        : QStringLiteral("visible");
        }
        if (request == u"close") {
            QTimer::singleShot(0, &window, &MDIMain::ExitCommand);
            return QStringLiteral("closing");
        }
        if (request == u"viewer" || request == u"album") {
            return QStringLiteral("shows ")
                + QString::fromLatin1(
                       FileName::toBytes(shownPath(application, request)).toBase64());
        }
        if (request == u"shutdown") {
            QTimer::singleShot(0, &window, &MDIMain::ShutdownCommand);
            return QStringLiteral("ending");
        }
        return {};
    });
}

} // namespace

int main(int argc, char *argv[])
{
    tuneAllocatorForPictures();
    // Read before any window system is needed: --help and --version print and end.
    QByteArrayList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QByteArray(argv[i]));
    }
    const CommandLine line = parseCommandLine(arguments, QDir::currentPath());
    if (!line.error.isEmpty()) {
        std::fprintf(stderr,
                     "glimmerbook: %s\nTry 'glimmerbook --help'.\n",
                     qPrintable(line.error));
        return 2;
    }
    if (line.help) {
        std::fputs(commandLineHelp().toUtf8().constData(), stdout);
        return 0;
    }
    if (line.version) {
        std::puts(commandLineVersion().toUtf8().constData());
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Glimmerbook"));
    // Closing the main window only hides it; the program ends with Shutdown.
    QApplication::setQuitOnLastWindowClosed(false);

    const StartupValues values = StartupValues::fromEnvironment();
    SingleInstance instance(SingleInstance::serverNameFor(values.ApplicationFolder));
    if (instance.activateRunningInstance(line.paths)) {
        return 0;
    }
    const Result<void> home = values.ensureApplicationFolder();
    const Result<void> listening = instance.listen();
    // Two starts at the same moment: the later one hands over like any second start.
    if (!listening && instance.activateRunningInstance(line.paths)) {
        return 0;
    }

    Application application(values, SettingsStore::defaultPath());
    const ErrorLog &log = application.state().log;
    if (!home) {
        log.error(u"modMain - Main", home.failure());
    }
    if (const Result<void> promo = copyPromoPictures(values, promoSourceFolder()); !promo) {
        log.error(u"modMain - Main", promo.failure());
    }
    if (!listening) {
        // The program runs all the same; a later start then runs beside it.
        log.error(u"modMain - Main", listening.failure());
    }
    wireInstance(instance, application);
    return application.run([&application, &line] {
        for (const QString &path : line.paths) {
            openFromCommandLine(application, path);
        }
    });
}
