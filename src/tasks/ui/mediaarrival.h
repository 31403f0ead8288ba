#pragma once

#include <memory>

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>

#include "mediawatcher.h"

class Program;
class QAction;
class QMenu;
class QSystemTrayIcon;

/// The program's ear for cameras and cards while it runs: a MediaWatcher whose notifications
/// reach ShellSpy_ShellUpdated, and, while the main window is hidden, a tray icon that says the
/// program is listening, with Show and Shutdown in its menu (where the desktop has a tray).
///
/// A card that arrives while the job runner is not free (a job runs, long work holds it busy,
/// a question is open) waits for it: it is offered once the runner is free, once however often
/// it was announced meanwhile, and not at all when it was taken out before.
class MediaArrival : public QObject
{
    Q_OBJECT

public:
    /// watcher may be given (tests); otherwise the system's mount table is watched.
    explicit MediaArrival(Program &program,
                          std::unique_ptr<MediaWatcher> watcher = {},
                          QObject *parent = nullptr);
    ~MediaArrival() override;

    MediaWatcher &watcher() const { return *m_watcher; }
    QSystemTrayIcon *trayIcon() const { return m_tray.get(); }
    QMenu *trayMenu() const { return m_menu.get(); }
    /// The menu's "Show" and "Shutdown (Do not listen for camera connections)".
    QAction *showAction() const { return m_show; }
    QAction *shutdownAction() const { return m_shutdown; }
    /// The tray's tool tip.
    static QString listeningText();
    /// Cards announced and not yet offered (the runner was not free).
    int waitingCards() const { return int(m_waitingCards.size()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void mainWindowShownOrHidden(bool hidden);
    /// A notification of the watcher: an arrival is offered when the runner is free.
    void shellUpdated(long code, const QString &description, const QString &path);
    /// What identifies the volume now at path (its device and folder number), or "" when
    /// nothing is there.
    static QByteArray presence(const QString &path);

    Program &m_program;
    std::unique_ptr<MediaWatcher> m_watcher;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    QAction *m_show = nullptr;
    QAction *m_shutdown = nullptr;
    QPointer<QWidget> m_watchedMain;
    /// Path of a card waiting for the runner -> its presence when it was last announced.
    QHash<QString, QByteArray> m_waitingCards;
};
