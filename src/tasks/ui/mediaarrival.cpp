#include "mediaarrival.h"

#include <sys/stat.h>

#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include "downloadcommand.h"
#include "filename.h"
#include "jobrunner.h"
#include "mediawatcher.h"
#include "program.h"

MediaArrival::MediaArrival(Program &program, std::unique_ptr<MediaWatcher> watcher, QObject *parent)
    : QObject(parent)
    , m_program(program)
    , m_watcher(watcher ? std::move(watcher) : std::make_unique<MediaWatcher>())
    , m_menu(std::make_unique<QMenu>())
    , m_tray(std::make_unique<QSystemTrayIcon>())
{
    connect(m_watcher.get(), &MediaWatcher::shellUpdated, this, &MediaArrival::shellUpdated);

    m_show = m_menu->addAction(QStringLiteral("Show"));
    m_shutdown =
        m_menu->addAction(QStringLiteral("Shutdown (Do not listen for camera connections)"));
    connect(m_show, &QAction::triggered, this, [this] {
        if (MainWindowView *main = m_program.mainWindow()) {
            main->showMaximisedInFront();
        }
    });
    connect(m_shutdown, &QAction::triggered, this, [this] {
        m_program.run(MainCommand::Shutdown);
    });
    m_tray->setContextMenu(m_menu.get());
    m_tray->setToolTip(listeningText());
    m_tray->setIcon(QIcon::fromTheme(QStringLiteral("camera-photo")));
    connect(m_tray.get(),
            &QSystemTrayIcon::activated,
            this,
            [this](QSystemTrayIcon::ActivationReason why) {
                if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) {
                    m_show->trigger();
                }
            });

    m_watchedMain = program.mainWidget();
    if (m_watchedMain) {
        m_watchedMain->installEventFilter(this);
    }
}

MediaArrival::~MediaArrival()
{
    if (m_watchedMain) {
        m_watchedMain->removeEventFilter(this);
    }
}

void MediaArrival::shellUpdated(long code, const QString &description, const QString &path)
{
    if (code != MediaWatcher::kMediaInserted && code != 256) {
        ShellSpy_ShellUpdated(m_program, code, description, path);
        return;
    }
    // The watcher knows the card from now on and never announces it again while it stays in:
    // an arrival the program cannot take now waits for the runner instead of being refused.
    const bool waiting = m_waitingCards.contains(path);
    m_waitingCards.insert(path, presence(path));
    if (waiting) {
        // Announced again (taken out and put back in meanwhile): still offered only once.
        return;
    }
    m_program.jobs().whenFree(this, [this, code, description, path] {
        const QByteArray announced = m_waitingCards.take(path);
        if (presence(path) != announced) {
            // Taken out (or another volume mounted there) before the program was free.
            return;
        }
        ShellSpy_ShellUpdated(m_program, code, description, path);
    });
}

QByteArray MediaArrival::presence(const QString &path)
{
    struct stat st
    {};
    if (path.isEmpty() || ::stat(FileName::toBytes(path).constData(), &st) != 0) {
        return {};
    }
    return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino));
}

QString MediaArrival::listeningText()
{
    return QStringLiteral("Glimmerbook is listening for camera connections");
}

bool MediaArrival::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedMain
        && (event->type() == QEvent::Hide || event->type() == QEvent::Show)) {
        // A minimised window is not hidden: only a closed (hidden) main window shows the icon.
        mainWindowShownOrHidden(m_watchedMain->isHidden());
    }
    return QObject::eventFilter(watched, event);
}

void MediaArrival::mainWindowShownOrHidden(bool hidden)
{
    // Without a tray the program listens all the same; only the icon is missing.
    m_tray->setVisible(hidden && QSystemTrayIcon::isSystemTrayAvailable());
}
