#include "application.h"

#include <QCoreApplication>

#include "appstate.h"
#include "dialogs.h"
#include "filename.h"
#include "libraryui.h"
#include "mdimain.h"
#include "program.h"
#include "publishui.h"
#include "tasksui.h"

void pointLibraryTempFilesAt(const QString &folder)
{
    const QByteArray path = FileName::toBytes(folder);
    qputenv("TMPDIR", path);
    qputenv("MAGICK_TEMPORARY_PATH", path);
    qputenv("MAGICK_TMPDIR", path);
}

Application::Application(const StartupValues &values, const QString &iniPath, Dialogs *dialogs)
    : m_state(std::make_unique<AppState>(values, iniPath))
{
    // Before anything can start the engine: the libraries' temporary files go to the program's
    // own owner-only folder, never to a shared system folder.
    if (const Result<QString> temp = values.ensureTempFolder(); temp) {
        pointLibraryTempFilesAt(temp.value());
    } else {
        m_state->log.error(u"modMain - Main", temp.failure());
    }

    if (!dialogs) {
        if (qEnvironmentVariable("GLIMMERBOOK_UNATTENDED") == u"1") {
            m_ownDialogs = std::make_unique<UnattendedDialogs>();
        } else {
            m_ownDialogs = std::make_unique<Dialogs>();
        }
        dialogs = m_ownDialogs.get();
    }
    m_program = std::make_unique<Program>(*m_state, *dialogs);
    m_mainWindow = std::make_unique<MDIMain>(*m_program);
    connect(m_mainWindow.get(), &MDIMain::shutdownRequested, this, [this] {
        m_ended = true;
        Q_EMIT ended();
    });

    // The modules, lowest layer first: a module may use what the ones before it offer.
    m_libraryUi = std::make_unique<LibraryUi>(*m_program);
    m_tasksUi = std::make_unique<TasksUi>(*m_program);
    m_publishUi = std::make_unique<PublishUi>(*m_program);

    // How the features meet besides commands by name: each interface handed to the program here.
    FeatureLinks &links = m_program->links();
    links.albumPages = m_libraryUi.get();
    links.exifReaderCheck = &m_tasksUi->exifReaderCheck();
    links.pageActions = m_tasksUi.get();
    links.viewer = &m_tasksUi->photoViewer();
    links.albumToPrintPicker = m_tasksUi.get();
    links.photoPrinter = m_publishUi.get();
}

Application::~Application()
{
    // Windows first (they refer to the modules and the program), then the modules, newest
    // first, then the program and the state.
    if (m_program) {
        m_program->unloadAllWindowsExceptMain();
    }
    m_mainWindow.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (m_program) {
        m_program->links() = FeatureLinks();
    }
    m_publishUi.reset();
    m_tasksUi.reset();
    m_libraryUi.reset();
    m_program.reset();
}

bool Application::start(const StartupOptions &options)
{
    runStartupSequence(*m_program, *m_mainWindow, options);
    return !m_ended;
}

int Application::run(const std::function<void()> &afterStart)
{
    connect(this, &Application::ended, this, [] {
        QCoreApplication::exit(0);
    });
    if (!start()) {
        return 0;
    }
    if (afterStart) {
        afterStart();
    }
    return QCoreApplication::exec();
}
