/*
 * Builds and runs a folder-chooser dialog with a drive combo box, a folder tree over
 * FolderTreeModel, a name box and a photo-count label, all placed in twips. The constructor builds
 * the controls, fixes the size and runs Form_Load, which fills the drive list, opens the last
 * picked folder or the application folder, and runs one folder click. setFolderListPath opens a
 * folder: it re-roots the tree when the path lies outside the current root, then expands, selects
 * and scrolls to it. User selections pass through currentFolderChanged to dirMain_Click, which
 * updates the name box, LastPickedFolder and the count. m_quiet is raised with
 * QScopedValueRollback whenever the dialog moves the combo or tree itself, so those moves never
 * run the drive-change or folder-click handlers.
 */
#include "frmdirlistbox.h"

#include <algorithm>

#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include "albumpath.h"
#include "albumpicker.h"
#include "appstate.h"
#include "dialogs.h"
#include "drives.h"
#include "filename.h"
#include "foldertreemodel.h"
#include "frmmsgbox.h"
#include "listfiles.h"
#include "program.h"
#include "twips.h"

namespace {

// Log tag for failures raised by the folder click in dirMain_Click.
const QString kClickTag = QStringLiteral("frmDirListBox - dirMain_click");

// Design places in twips.
constexpr int kClientWidth = 5625;
constexpr int kClientHeight = 5220;
constexpr int kLeft = 240;
constexpr int kListWidth = 3855;
constexpr int kLineHeight = 300;
constexpr int kNameTop = 480;

// Colours of the photo-count label: dark red text on pale grey.
const QColor kDarkRed(0x80, 0x00, 0x00);
const QColor kPaleGrey(0xE0, 0xE0, 0xE0);

// True when path is root itself or lies below it; with root "/media/card", "/media/card/DCIM" is
// inside but "/media/cardx" is not. A root of "/" is special-cased because root + "/" would give
// "//".
bool isInside(const QString &path, const QString &root)
{
    if (root == u"/") {
        return path.startsWith(QLatin1Char('/'));
    }
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

// Plain text, so a folder name containing markup is shown as typed.
QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

frmDirListBox::frmDirListBox(Program &program, QWidget *parent)
    : QDialog(parent)
    , m_program(program)
{
    setObjectName(QStringLiteral("frmDirListBox"));
    setWindowTitle(QStringLiteral("Select an Album (Doubleclick to change Albums)"));
    // The controls must exist before the size is set and Form_Load fills them; the signal
    // connections are already live then, so Form_Load's own moves rely on m_quiet.
    buildControls();
    setSizeTwips(kClientWidth, kClientHeight);
    Form_Load();
}

frmDirListBox::~frmDirListBox() = default;

// Every child sits on SSPanel1 and is placed with Twips::toPixels(left, top, width, height); the
// signal wiring at the end ties the controls to the handlers.
void frmDirListBox::buildControls()
{
    m_SSPanel1 = new QFrame(this);
    m_SSPanel1->setObjectName(QStringLiteral("SSPanel1"));
    m_SSPanel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_SSPanel1->setLineWidth(2);

    m_lblDirections = makeLabel(m_SSPanel1,
                                QStringLiteral("lblDirections"),
                                QStringLiteral(" Select the Album that contains your photo's:"));
    m_lblDirections->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_lblDirections->setAutoFillBackground(true);
    m_lblDirections->setGeometry(Twips::toPixels(kLeft, 165, kListWidth, 285));

    m_txtAlbum = new QLineEdit(m_SSPanel1);
    m_txtAlbum->setObjectName(QStringLiteral("txtAlbum"));
    m_txtAlbum->setGeometry(Twips::toPixels(kLeft, kNameTop, kListWidth, kLineHeight));

    m_Drive1 = new QComboBox(m_SSPanel1);
    m_Drive1->setObjectName(QStringLiteral("Drive1"));
    m_Drive1->setGeometry(Twips::toPixels(kLeft, 840, kListWidth, 315));

    // Folders by their bytes: a folder whose name is not UTF-8 is listed and opens.
    m_folders = new FolderTreeModel(this);
    m_folders->setFolderIcon(style()->standardIcon(QStyle::SP_DirIcon));

    m_dirMain = new QTreeView(m_SSPanel1);
    m_dirMain->setObjectName(QStringLiteral("dirMain"));
    m_dirMain->setGeometry(Twips::toPixels(kLeft, 1200, kListWidth, 3405));
    m_dirMain->setModel(m_folders);
    m_dirMain->setHeaderHidden(true);
    m_dirMain->setUniformRowHeights(true);
    // A double click opens the folder (setFolderListPath expands it); the view's own toggle
    // would fold it up again.
    m_dirMain->setExpandsOnDoubleClick(false);

    m_lblHelp = makeLabel(m_SSPanel1,
                          QStringLiteral("lblHelp"),
                          QStringLiteral(" (Double click Folders to change Albums) "));
    m_lblHelp->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_lblHelp->setAutoFillBackground(true);
    m_lblHelp->setGeometry(Twips::toPixels(kLeft, 4680, kListWidth, 285));

    // Stays empty until the first folder click writes the count.
    m_lblFileCount = makeLabel(m_SSPanel1, QStringLiteral("lblFileCount"), QString());
    m_lblFileCount->setGeometry(Twips::toPixels(4200, 2040, 1215, 555));
    m_lblFileCount->setAlignment(Qt::AlignCenter);
    m_lblFileCount->setWordWrap(true);
    m_lblFileCount->setAutoFillBackground(true);
    QPalette countColours = m_lblFileCount->palette();
    countColours.setColor(QPalette::Window, kPaleGrey);
    countColours.setColor(QPalette::WindowText, kDarkRed);
    m_lblFileCount->setPalette(countColours);

    m_cmdOK = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton),
                              QStringLiteral("OK"),
                              m_SSPanel1);
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    m_cmdOK->setGeometry(Twips::toPixels(4200, 960, 1335, 375));
    // Enter answers OK; Cancel is kept from taking over the default when it has focus.
    m_cmdOK->setDefault(true);

    m_cmdCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                                  QStringLiteral("Cancel"),
                                  m_SSPanel1);
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    m_cmdCancel->setGeometry(Twips::toPixels(4200, 1440, 1335, 375));
    m_cmdCancel->setAutoDefault(false);

    m_Image1 = new QLabel(m_SSPanel1);
    m_Image1->setObjectName(QStringLiteral("Image1"));
    m_Image1->setPixmap(style()->standardIcon(QStyle::SP_DirOpenIcon).pixmap(32, 32));
    m_Image1->setGeometry(Twips::toPixels(4560, 3000, 600, 600));
    m_Image2 = new QLabel(m_SSPanel1);
    m_Image2->setObjectName(QStringLiteral("Image2"));
    m_Image2->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(32, 32));
    m_Image2->setGeometry(Twips::toPixels(4560, 3840, 600, 600));

    m_SSFrame1 =
        new QGroupBox(QStringLiteral("Folder Selection Camera and Card Reader Help"), m_SSPanel1);
    m_SSFrame1->setObjectName(QStringLiteral("SSFrame1"));
    // Its left edge, 5640 twips, is beyond the client width of 5625, so the frame is seen only
    // when the dialog is widened.
    m_SSFrame1->setGeometry(Twips::toPixels(5640, 120, 5775, 4935));
    auto *helpLayout = new QVBoxLayout(m_SSFrame1);
    const QString helpTexts[] = {
        QStringLiteral(
            "Select the Disk Drive and then the folder on the camera or Card Reader that "
            "contains the photos you want to download. The Drive will normally be from D: "
            "upwards and often will say \"Removable\" Drive next to the Drive Letter."),
        QStringLiteral(
            "If you cannot see any drive that looks like the Camera Drive and you do not have a "
            "Card Reader. Try this Test - Unplug the camera, wait 5 seconds and then plug the "
            "camera in again. Did MS Windows pop up a window asking what you want to do with "
            "the photos? NO - Then your camera does not act as a USB Device and Windows cannot "
            "see the camera. If windows did pop up a window try to find the drive now."),
        QStringLiteral(
            "If your Camera does not act as a USB device - you can purchase an inexpensive card "
            "Reader ($19.00 up) from any electronics store. The Card Reader will be faster "
            "downloading & you will save your camera batteries. Both Windows and Glimmerbook "
            "will see the Card Reader."),
    };
    // Three help texts become Label1 to Label3, stacked top-down with a stretch below them.
    for (int i = 0; i < 3; ++i) {
        QLabel *label = makeLabel(m_SSFrame1, QStringLiteral("Label%1").arg(i + 1), helpTexts[i]);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        helpLayout->addWidget(label);
    }
    helpLayout->addStretch();

    // fillDriveList and setDriveOf change the index with m_quiet set, so only a user's choice
    // reaches Drive1_Change.
    connect(m_Drive1, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_quiet) {
            Drive1_Change();
        }
    });
    connect(m_dirMain->selectionModel(),
            &QItemSelectionModel::currentChanged,
            this,
            &frmDirListBox::currentFolderChanged);
    connect(m_dirMain, &QTreeView::doubleClicked, this, &frmDirListBox::folderDoubleClicked);
    // actionTriggered comes from user scrolling, not from scrollTo, so only the user's scrolling
    // ends the keep-in-sight pull.
    connect(m_dirMain->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] {
        m_keepInSight = false;
    });
    connect(m_cmdOK, &QPushButton::clicked, this, &frmDirListBox::cmdOK_Click);
    connect(m_cmdCancel, &QPushButton::clicked, this, &frmDirListBox::cmdCancel_Click);
}

void frmDirListBox::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The panel covers the whole client area at every size.
    m_SSPanel1->setGeometry(rect());
}

void frmDirListBox::showEvent(QShowEvent *event)
{
    // The label is fitted before the first paint; after showing, the tree may have filled above
    // the selection, so it is scrolled back into sight.
    fitDirections();
    QDialog::showEvent(event);
    keepSelectedFolderInSight();
}

void frmDirListBox::fitDirections()
{
    QLabel *label = m_lblDirections;
    // Room runs from the label's left edge to 60 twips short of the design width.
    const int room = Twips::toPixelsX(kClientWidth - 60) - label->x();
    // The label ends above the next control below it: the name box where it is shown under the
    // label, else the drive list.
    int limit = m_Drive1->y();
    // The name box counts as a limit only when it is shown and lies below the label; open mode
    // hides it and moves the label to its top.
    if (!m_txtAlbum->isHidden() && m_txtAlbum->y() > label->y()) {
        limit = std::min(limit, m_txtAlbum->y());
    }
    label->setWordWrap(false);
    QSize size = label->sizeHint();
    // A caption that fits stays on one line, widened to at least the list width. A longer caption
    // wraps at room and grows upwards: at y 11 with limit 56, a height of 19 keeps top 11, while a
    // wrapped height of 50 moves top to 6, never above 0.
    if (size.width() <= room) {
        size.setWidth(std::max(size.width(), Twips::toPixelsX(kListWidth)));
    } else {
        label->setWordWrap(true);
        size = QSize(room, label->heightForWidth(room));
    }
    const int top = std::max(0, std::min(label->y(), limit - size.height()));
    label->setGeometry(label->x(), top, size.width(), size.height());
}

void frmDirListBox::keepSelectedFolderInSight()
{
    if (!m_keepInSight) {
        return;
    }
    // The selected folder may not be in the model yet while the tree is still being read; then
    // nothing is done.
    const QModelIndex index = m_folders->index(m_selectedFolder);
    if (!index.isValid()) {
        return;
    }
    // Quiet, so the view's own setCurrentIndex does not count as a user pick and clear
    // m_keepInSight.
    QScopedValueRollback quiet(m_quiet, true);
    // Only the ancestors are expanded, up to the view's root, so the folder becomes visible
    // without being unfolded itself.
    for (QModelIndex up = index.parent(); up.isValid() && up != m_dirMain->rootIndex();
         up = up.parent()) {
        m_dirMain->expand(up);
    }
    if (m_dirMain->currentIndex() != index) {
        m_dirMain->setCurrentIndex(index);
    }
    m_dirMain->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void frmDirListBox::setSizeTwips(int widthTwips, int heightTwips)
{
    // A fixed size: the user cannot resize, and each axis is converted from twips separately.
    setFixedSize(Twips::toPixelsX(widthTwips), Twips::toPixelsY(heightTwips));
}

void frmDirListBox::fillDriveList()
{
    // Clearing and refilling emit index changes for each entry; quiet keeps Drive1_Change from
    // running on any of them.
    QScopedValueRollback quiet(m_quiet, true);
    m_Drive1->clear();
    const QList<Drives::Drive> drives = Drives::mountedDrives();
    for (const Drives::Drive &drive : drives) {
        // The item data holds the mount point that drive() reads back.
        m_Drive1->addItem(Drives::caption(drive), drive.rootPath);
    }
}

void frmDirListBox::Form_Load()
{
    AppState &state = m_program.state();
    fillDriveList();
    const QString last = state.LastPickedFolder;
    // A folder removed since it was picked leaves the picker at the application folder.
    if (!last.isEmpty() && FileName::isDir(last)) {
        setDriveOf(last);
        setFolderListPath(last);
    } else {
        setFolderListPath(state.startup.ApplicationFolder);
    }
    // The dirMain_Click below writes the folder just opened back into LastPickedFolder.
    state.LastPickedFolder.clear();
    dirMain_Click();
}

QString frmDirListBox::drive() const
{
    return m_Drive1->currentData().toString();
}

void frmDirListBox::setDriveOf(const QString &path)
{
    const QString root = Drives::rootPathOf(path);
    int index = m_Drive1->findData(root);
    QScopedValueRollback quiet(m_quiet, true);
    // A root missing from the mounted list is appended, with its path as its caption.
    if (index < 0) {
        m_Drive1->addItem(root, root);
        index = m_Drive1->count() - 1;
    }
    m_Drive1->setCurrentIndex(index);
    // The index to fall back to when a later drive change fails.
    m_shownDrive = index;
}

void frmDirListBox::setTreeRoot(const QString &rootPath)
{
    m_treeRoot = rootPath;
    // The model's root index becomes the view's root, so the tree shows only that volume.
    m_dirMain->setRootIndex(m_folders->setRootPath(rootPath));
}

void frmDirListBox::setFolderListPath(const QString &path)
{
    // A relative path is resolved against the process's current folder and then cleaned, so
    // "a/../b" becomes "<current>/b".
    const QString clean =
        QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    m_folderListPath = clean;
    m_selectedFolder = clean;
    // With no root yet, or a path outside it, the tree is re-rooted at the path's volume and the
    // drive list follows.
    if (m_treeRoot.isEmpty() || !isInside(clean, m_treeRoot)) {
        setTreeRoot(Drives::rootPathOf(clean));
        setDriveOf(clean);
    }

    // Expanding and selecting below are the picker's own moves and must not count as a folder
    // click.
    QScopedValueRollback quiet(m_quiet, true);
    const QModelIndex index = m_folders->index(clean);
    // Opening a folder reads it again: an album made since shows.
    m_folders->refresh(index);
    if (index.isValid()) {
        // Starts at the folder itself, unlike keepSelectedFolderInSight, so the opened folder also
        // shows its subfolders.
        for (QModelIndex up = index; up.isValid() && up != m_dirMain->rootIndex();
             up = up.parent()) {
            m_dirMain->expand(up);
        }
        m_dirMain->setCurrentIndex(index);
        m_dirMain->scrollTo(index, QAbstractItemView::PositionAtCenter);
        m_keepInSight = true;
    } else {
        // If the folder is not in the model yet, the view shows no selection while
        // m_selectedFolder still holds the path.
        m_dirMain->setCurrentIndex(QModelIndex());
    }

    // Only new-album mode names the open folder in lblHelp.
    if (Tag == u"new_album") {
        // The new album is made in the open folder; say which one, also after a drive change.
        m_lblHelp->setText(QStringLiteral("Current Folder: ") + FileName::display(clean));
        m_lblHelp->adjustSize();
    }
}

QString frmDirListBox::selectedFolder() const
{
    return m_selectedFolder;
}

void frmDirListBox::currentFolderChanged(const QModelIndex &current)
{
    // Moves the picker makes itself, and a cleared current index, are ignored.
    if (m_quiet || !current.isValid()) {
        return;
    }
    // The user picked a folder, so the view is no longer pulled back to the earlier one.
    m_keepInSight = false;
    m_selectedFolder = m_folders->filePath(current);
    dirMain_Click();
}

void frmDirListBox::folderDoubleClicked(const QModelIndex &index)
{
    if (index.isValid()) {
        // Opens the folder but runs no folder click itself; m_selectedFolder becomes the same
        // path.
        setFolderListPath(m_folders->filePath(index));
    }
}

void frmDirListBox::dirMain_Click()
{
    AppState &state = m_program.state();
    const QString folder = selectedFolder();
    // The name box and LastPickedFolder take the path even when it does not exist.
    m_txtAlbum->setText(folder);
    state.LastPickedFolder = folder;
    // A missing folder is logged and shown as zero images.
    if (!FileName::isDir(folder)) {
        state.log.error(kClickTag, Failures::pathNotFound());
        m_lblFileCount->setText(AlbumPath::fileCountText(0));
        return;
    }
    const QStringList photos = ListFiles(folder, false, state.startup.PictureExtensions, state.log);
    m_lblFileCount->setText(AlbumPath::fileCountText(photoCount(photos)));
}

void frmDirListBox::Drive1_Change()
{
    const QString root = drive();
    // A drive that is not ready leaves the tree and selection unchanged.
    const Result<void> ready = Drives::checkReady(root);
    if (ready) {
        // On success the index is kept as the fallback, and the tree is re-rooted and opened at
        // the drive's root.
        m_shownDrive = m_Drive1->currentIndex();
        setTreeRoot(root);
        setFolderListPath(root);
    } else {
        {
            // The combo is put back quietly on the drive still shown, so the list and the tree
            // agree.
            QScopedValueRollback quiet(m_quiet, true);
            m_Drive1->setCurrentIndex(m_shownDrive);
        }
        // The modal notice runs an event loop in which the picker may be unloaded and destroyed;
        // the guard stops the handler before it touches members again.
        QPointer<frmDirListBox> self(this);
        ShowNotice(m_program, QStringLiteral("\n") + ready.failure().description, true, false);
        if (!self) {
            return;
        }
    }
    // Both branches end with a folder click, refreshing the name box and the count.
    dirMain_Click();
}

int frmDirListBox::showModal()
{
    return m_program.showModalOver(*this);
}

void frmDirListBox::reject()
{
    // Escape and closing from the frame go through the same mode rules as the Cancel button
    // instead of QDialog's plain reject.
    cmdCancel_Click();
}

void frmDirListBox::unloadMe()
{
    unloadFromSlot(albumPickerSlot(m_program), this);
}
