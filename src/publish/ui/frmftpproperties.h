#pragma once

#include <QDialog>
#include <QString>

#include "ftpprofileeditor.h"

class Program;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

/// The profile editor "Session Properties": the saved FTP sites, the values of the next
/// connection, New, Delete, OK and Cancel. Its rules are FtpProfileEditor's; this window shows
/// them. The FTP window loads it afresh for a connection (the profiles are read at load), shows
/// it with showModal() and reads the boxes afterwards.
class frmFTPProperties : public QDialog
{
    Q_OBJECT

public:
    /// How a showing of the editor ended.
    enum class Outcome {
        /// OK with every box filled: the boxes hold the values to connect with.
        Confirmed,
        /// Cancel (or the window closed).
        Cancelled,
        /// OK found an empty box: its notice replaced the editor, which then showed itself again.
        /// The opener does not connect with what was confirmed then; it asks again.
        HandedOver,
    };

    explicit frmFTPProperties(Program &program, QWidget *parent = nullptr);

    /// Shows the editor modally over the main window and, after an empty box's notice, again.
    Outcome showModal();

    const FtpProfileEditor &editor() const { return m_editor; }

    QComboBox *cboProfileName() const { return m_cboProfileName; }
    QComboBox *cboHostAddress() const { return m_cboHostAddress; }
    QLineEdit *txtUID() const { return m_txtUID; }
    QLineEdit *txtPWD() const { return m_txtPWD; }
    QLineEdit *txtRemoteFolder() const { return m_txtRemoteFolder; }
    QCheckBox *chkPwd() const { return m_chkPwd; }
    /// The profile refuses to connect without encryption.
    QCheckBox *chkRequireTls() const { return m_chkRequireTls; }

public Q_SLOTS:
    void cboProfileName_Click(int index);
    void cmdNew_Click();
    void cmdDelete_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    /// Escape and the window's close button answer like Cancel.
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    /// Widens and moves what is narrower than its text at the fonts at hand.
    void fitToTexts(const QList<QLabel *> &captions);
    void fillLists();
    /// Copies the boxes into the editor's rules, and back.
    void pullBoxes();
    void pushBoxes();

    Program &m_program;
    FtpProfileEditor m_editor;
    /// The notice of the last OK that found an empty box.
    QString m_notice;

    QFrame *m_SSPanel1 = nullptr;
    QFrame *m_pnlGeneral = nullptr;
    QComboBox *m_cboProfileName = nullptr;
    QComboBox *m_cboHostAddress = nullptr;
    QLineEdit *m_txtUID = nullptr;
    QLineEdit *m_txtPWD = nullptr;
    QLineEdit *m_txtRemoteFolder = nullptr;
    QCheckBox *m_chkPwd = nullptr;
    QCheckBox *m_chkRequireTls = nullptr;
    QPushButton *m_cmdNew = nullptr;
    QPushButton *m_cmdDelete = nullptr;
    QPushButton *m_cmdOK = nullptr;
    QPushButton *m_cmdCancel = nullptr;
    QPushButton *m_cmdHelp = nullptr;
    QPushButton *m_cmdApply = nullptr;
};
