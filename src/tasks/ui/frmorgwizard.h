#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "windowslot.h"
#include "wizardend.h"

class Program;
class QComboBox;
class FolderTreeModel;
class QFrame;
class QLabel;
class QLineEdit;
class QMdiSubWindow;
class QModelIndex;
class QPushButton;
class QTreeView;

/// The organisation wizard: a narrow panel at the left of the main window that moves photos
/// from one folder into another in three steps. Step 1 chooses the folder (its album page is
/// shown to the right), step 2 checks that photos are ticked, step 3 chooses the destination
/// folder and an optional new subfolder and moves the ticked photos (a job: the wizard, or the
/// main window, may close while they move), then asks whether to view the updated album and goes
/// back to step 1. A second "Move Photos" while they move only gets the busy notice. A new
/// subfolder name that is no plain name ("..", "a/b") is refused with a notice before anything
/// moves, and a move in which no photo moved ends with a notice instead of that question; both stay
/// at step 3. While it is loaded the command panel is disabled. Load it through
/// orgWizardSlot(program).
class frmOrgWizard : public QWidget, public WizardSteps
{
    Q_OBJECT

public:
    explicit frmOrgWizard(Program &program, QWidget *parent = nullptr);
    ~frmOrgWizard() override;

    /// The step marker: "step1", "step2" or "step3".
    QString Tag;
    /// The folder the photos are moved from (Dir1's path when step 1 was confirmed).
    QString SourceFolder;
    /// The folder chosen at step 3.
    QString TargetFolder;

    QFrame *fraSteps(int index) const { return m_fraSteps[index]; }
    QLabel *lblMsg() const { return m_lblMsg; }
    QLabel *lblNewFolder() const { return m_lblNewFolder; }
    QLineEdit *txtAlbum() const { return m_txtAlbum; }
    QComboBox *Drive1() const { return m_Drive1; }
    QTreeView *Dir1() const { return m_Dir1; }
    QLabel *lblFileCount() const { return m_lblFileCount; }
    QPushButton *cmdBack() const { return m_cmdBack; }
    QPushButton *cmdNext() const { return m_cmdNext; }
    QPushButton *cmdExit() const { return m_cmdExit; }

    /// The folder Dir1 has open.
    QString dir1Path() const { return m_dir1Path; }
    /// Opens path in Dir1 as a double click does, then the folder-list change runs.
    void setDir1Path(const QString &path);

    // WizardSteps
    void clearAlbumName() override;
    void resetToFirstStep(bool afterFolderShown) override;
    int windowWidth() const override { return width(); }

    static QString step1Text();
    static QString step3Text();
    static QString noPhotosSelectedNotice();

public Q_SLOTS:
    void cmdNext_Click();
    void cmdBack_Click();
    void cmdExit_Click();
    /// The folder-list change: the photo count of Dir1's folder in lblFileCount.
    void Dir1_Change();
    /// The drive list's change: Dir1 opens the chosen drive; a drive that cannot be opened is
    /// reported in a notice and Dir1 stays where it was.
    void Drive1_Change();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void Form_Unload();
    void buildControls();
    void showStepOneFrame(int left);
    /// Moves the ticked photos as a job; its end comes back to moveEnded() while the wizard is
    /// open.
    void moveSelectedPhotos();
    /// The move's end: the closing question, or the notice that nothing moved.
    void moveEnded(int movedCount, const QString &destination);
    void folderDoubleClicked(const QModelIndex &index);

    Program &m_program;
    QString m_dir1Path;
    QPointer<QMdiSubWindow> m_frame;
    bool m_unloadDone = false;
    QFrame *m_fraSteps[2] = {nullptr, nullptr};
    QLabel *m_lblMsg = nullptr;
    QLabel *m_lblNewFolder = nullptr;
    QLineEdit *m_txtAlbum = nullptr;
    QComboBox *m_Drive1 = nullptr;
    QTreeView *m_Dir1 = nullptr;
    FolderTreeModel *m_folders = nullptr;
    QLabel *m_lblFileCount = nullptr;
    QPushButton *m_cmdBack = nullptr;
    QPushButton *m_cmdNext = nullptr;
    QPushButton *m_cmdExit = nullptr;
};

/// The wizard's single-instance slot, kept by the program.
WindowSlot<frmOrgWizard> &orgWizardSlot(Program &program);

/// The Organize Wizard command: the other windows are closed first (the user may say no), then
/// the wizard is shown.
void OrganizeWizardCommand(Program &program);
