#include "mdimain.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include "appstate.h"
#include "commandicons.h"
#include "drivespace.h"
#include "program.h"
#include "twips.h"

MDIMain::MDIMain(Program &program, QWidget *parent)
    : QMainWindow(parent)
    , m_program(program)
    , m_area(new QMdiArea(this))
{
    setObjectName(QStringLiteral("MDIMain"));
    setWindowTitle(mainWindowCaption(QDate::currentDate()));
    setWindowIcon(QIcon(programLogo(64)));
    m_area->setObjectName(QStringLiteral("mdiArea"));
    m_area->setBackground(QColor(0x80, 0x80, 0x80));
    useDesktopIconThemes();
    buildPanels();
    buildMenus();

    program.setMainWindow(this);
    provideOwnCommands();
    connect(&program, &Program::commandsChanged, this, &MDIMain::updateCommandStates);
    updateCommandStates();
    resize(1024, 720);
}

MDIMain::~MDIMain()
{
    if (m_program.mainWidget() == this) {
        m_program.setMainWindow(nullptr);
    }
}

void MDIMain::updateCommandStates()
{
    for (const auto &[control, command] : std::as_const(m_commandControls)) {
        const bool provided = m_program.isProvided(command);
        if (auto *action = qobject_cast<QAction *>(control.data())) {
            // An item the menu table disables stays disabled.
            action->setEnabled(provided && action->property("glimTableEnabled").toBool());
        } else if (auto *widget = qobject_cast<QWidget *>(control.data())) {
            widget->setEnabled(provided);
        }
    }
}

void MDIMain::setMessagePanelEnabled(bool enabled)
{
    m_pnlMsgs->setEnabled(enabled);
}

void MDIMain::restoreCaption()
{
    setWindowTitle(mainWindowCaption(QDate::currentDate()));
}

void MDIMain::showPhotoMenu(const QString &deleteTag, const QPoint &globalPos)
{
    mnuDeleteTag = deleteTag;
    m_mnuPopDelete->popup(globalPos);
}

void MDIMain::showPageMenu(const QPoint &globalPos)
{
    m_mnuPop->popup(globalPos);
}

void MDIMain::showSaveImageItem()
{
    if (QAction *save = menuItem(QStringLiteral("mnuSave"))) {
        save->setVisible(true);
    }
}

void MDIMain::showMaximisedInFront()
{
    showMaximized();
    raise();
    activateWindow();
}

QAction *MDIMain::menuItem(const QString &name) const
{
    return m_menuItems.value(name);
}

void MDIMain::showProgress(int maximum)
{
    m_pgBar->setRange(0, qMax(0, maximum));
    m_pgBar->setValue(0);
    m_lblFileCounter->clear();
    m_pgBar->show();
}

void MDIMain::setProgress(int value, const QString &counterText)
{
    m_pgBar->setValue(qBound(m_pgBar->minimum(), value, m_pgBar->maximum()));
    m_lblFileCounter->setText(counterText);
}

void MDIMain::hideProgress()
{
    m_lblFileCounter->clear();
    m_pgBar->hide();
}

void MDIMain::setDriveSpace(qint64 available, qint64 total)
{
    const int percent = freeSpacePercent(available, total);
    m_gaugeColour = QColor::fromRgb(freeSpaceGaugeColour(percent));
    m_pnlDriveSpace->setValue(percent);
    // White figures on a dark gauge read over the filled part and the empty part alike.
    m_pnlDriveSpace->setStyleSheet(
        QStringLiteral("QProgressBar { background-color: #505050; color: white; text-align: center;"
                       " border: 1px solid #303030; }"
                       " QProgressBar::chunk { background-color: %1; }")
            .arg(m_gaugeColour.name()));
}

int MDIMain::driveSpacePercent() const
{
    return m_pnlDriveSpace->value();
}

void MDIMain::DisplayDriveSpaceInfo()
{
    const Result<DriveSpace> space = driveSpaceOf(m_program.state().startup.ApplicationFolder);
    if (!space) {
        m_program.state().log.error(u"modMain - DisplayDriveSpaceInfo", space.failure());
        return;
    }
    setDriveSpace(space.value().available, space.value().total);
}

void MDIMain::fillZoomList()
{
    m_cboZoom->clear();
    m_cboZoom->addItems({QStringLiteral("25%"),
                         QStringLiteral("50%"),
                         QStringLiteral("75%"),
                         QStringLiteral("100%"),
                         QStringLiteral("200%")});
}

void MDIMain::placeCloseButton()
{
    const int left = width() - m_cmdCloseOpenWindow->width() - Twips::toPixelsX(200);
    m_pnlEmblem->move(left, 6);
    m_cmdCloseOpenWindow->move(left, 6 + m_pnlEmblem->height() + 6);
}

int MDIMain::reservedPanelHeightTwips() const
{
    // Every row of the main window that is not the window area, each at the height the layout
    // gives it (its size hint, also before the window is first laid out): the menu bar, the
    // command panel, the strip of the message panel and the gauge row, the status bar. The 800
    // twips leave room for the viewer's own title bar and edges.
    int rows = 0;
    for (const QWidget *row : {static_cast<QWidget *>(menuBar()),
                               static_cast<QWidget *>(m_pnlToolbar),
                               m_pnlMsgs->parentWidget(),
                               static_cast<QWidget *>(statusBar())}) {
        rows += qBound(row->minimumHeight(), row->sizeHint().height(), row->maximumHeight());
    }
    return rows * Twips::kPerPixelY + 800;
}

void MDIMain::setTipsTicked(bool ticked)
{
    menuItem(QStringLiteral("mnuHelpTips"))->setChecked(ticked);
}

void MDIMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    placeCloseButton();
}

void MDIMain::closeEvent(QCloseEvent *event)
{
    if (Tag == u"unload") {
        // Shutdown: the other windows go with the main window; one that refuses (an album page
        // whose question was answered No) keeps the program running.
        if (!m_program.unloadAllWindowsExceptMain()) {
            Tag.clear();
            event->ignore();
            return;
        }
        event->accept();
        Q_EMIT shutdownRequested();
        return;
    }
    // Closing only hides: the program keeps running and listening for media. Each album page
    // that closes lets go of its ticks (SelectedPhotos); one kept open keeps them.
    m_program.unloadAllWindowsExceptMain();
    hide();
    event->ignore();
}

void MDIMain::setCommandPanelEnabled(bool enabled)
{
    m_pnlToolbar->setEnabled(enabled);
}
