#pragma once

#include <QDialog>
#include <QString>

class Program;

/// What the user answered in the prompt dialog: OK or not, and the entry box's text then.
struct PromptAnswer
{
    bool ok = false;
    QString entry;
};
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTextEdit;

/// Where the dialog's two buttons sit.
enum class PromptButtons {
    /// OK, then Cancel at the right edge.
    Standard,
    /// OK in Cancel's place (a message with OK only).
    OkInCancelsPlace,
    /// Cancel right beside OK, a small gap between them.
    CancelBesideOk,
    /// Cancel beyond the dialog's right edge: shown, yet out of reach while work runs.
    CancelOutOfSight,
};

/// The program's one window for questions, messages and progress. Held by Program::msgBox:
/// callers load it, set the texts and the parts they need, write a mode word into Tag and show
/// it. What OK and Cancel do depends on the mode; the answer comes back in Tag, in cmdCancelTag,
/// or in whether the dialog is still loaded (program.msgBox.isLoaded()).
///
/// A handler that unloads the dialog schedules its destruction: after showModal() returns, or
/// after pending events ran, a reference to an unloaded dialog is no longer valid. Reach the
/// dialog through program.msgBox every time; program.msgBox.load() after an unload gives a fresh
/// dialog in its load state (empty tags, "##", Cancel captioned "Cancel", progress bar hidden).
///
/// The dialog asks and never acts: its buttons record the answer and hide or unload it; the code
/// that opened it acts after the modal call returns (ask() hands back the answer).
///
/// Modes (Tag when a button is pressed):
/// - "closewindows", "categorize": OK sets Tag "OK", Cancel sets Tag "NO"; both only hide.
/// - "noactionneeded": Cancel unloads.
/// - anything else ("runwizard", "wizard#" + folder, "album", "mediaconnection", ""): OK
///   unloads; Cancel unloads too, unless the opener asked for a stop answer
///   (setCancelMarksStop): then Cancel sets cmdCancelTag "cancel" and only hides, so the work
///   that opened it (a download) reads the stop between its steps.
class frmMsgBox : public QDialog
{
    Q_OBJECT

public:
    explicit frmMsgBox(Program &program, QWidget *parent = nullptr);

    // The child widgets are the dialog's own: callers describe what to show through the
    // setters below (or a PromptSpec, prompts.h); tests find the controls by objectName.

    /// The mode word; "OK" or "NO" after an answer in the two yes/no modes.
    QString Tag;
    /// Set by the opener ("wizardend" from the organisation wizard); "cancel" is the stop answer.
    QString cmdCancelTag;
    /// Whether Cancel answers "cancel" and only hides (long work that reads the stop answer
    /// between its steps) instead of unloading. Off at load.
    void setCancelMarksStop(bool marksStop) { m_cancelMarksStop = marksStop; }
    /// The full path of the page file cmdWebPage opens.
    QString cmdWebPageTag;

    /// Sets the message text as given (notices begin with a line break).
    void setHelpText(const QString &text);
    QString helpText() const;
    /// Bold message text; kept through later font and text changes.
    void setHelpBold(bool bold);
    bool isHelpBold() const;
    /// Centred message text (alignment 2); left-aligned otherwise. Applies to the whole text,
    /// including text set afterwards.
    void setHelpCentred(bool centred);
    bool isHelpCentred() const;
    /// Font family and point size of the message text (for example "Arial", 9); bold is kept.
    void setHelpFont(const QString &family, int pointSize);

    /// The entry box's prompt (lblMsg, "##" at load) and the entry box's text.
    void setEntryTexts(const QString &label, const QString &text);
    /// The entry box and its prompt, shown together or hidden together.
    void setEntryShown(bool shown);
    /// A choice the user may tick below the message (text as its caption, unticked); an empty
    /// text hides it.
    void setChoice(const QString &text);
    bool isChoiceTicked() const;
    /// The prompt label alone, centred above the progress bar and bold when the message is,
    /// the entry box hidden ("Categorizing Photo 1 of 3"); an empty caption hides the label.
    void setCaption(const QString &caption);
    void setOkShown(bool shown);
    void setCancel(const QString &caption, bool shown);
    void setCancelShown(bool shown);
    void placeButtons(PromptButtons place);
    /// The progress bar from 0 to maximum at 0, shown; hidden when maximum is 0 or less.
    void setProgressRange(int maximum);
    void setProgressValue(int value);
    /// Shows the web page button, which opens path.
    void showWebPageButton(const QString &path);

    /// Shows the dialog modally with the main window as owner, through the program's dialog seam.
    /// Returns when a button hid or unloaded it; the dialog may be unloaded by then.
    int showModal();
    /// Shows the dialog modally and returns the answer (OK or not, the entry text).
    PromptAnswer ask();
    /// Shows the dialog without blocking (progress windows), above all other windows when
    /// topmost is true.
    void showModeless(bool topmost);

Q_SIGNALS:
    /// A button was pressed: ok for OK, with the entry box's text.
    void answered(bool ok, const QString &entry);

public Q_SLOTS:
    /// OK, by mode.
    void cmdOK_Click();
    /// Cancel, by mode; failures are ignored.
    void cmdCancel_Click();
    /// Opens the page in cmdWebPageTag; failures are ignored.
    void cmdWebPage_Click();

protected:
    void showEvent(QShowEvent *event) override;
    /// Escape and the window manager's close answer like the Cancel button (or OK when only OK
    /// is offered), so closing the window never leaves a question unanswered.
    void reject() override;

private:
    void defaultCancel();
    void unloadMe();
    void applyHelpFormat();
    /// Sizes the message text to its text and places the controls below it: the box fills the
    /// room the hidden controls leave and the dialog grows (to a limit) for a longer text.
    void layOut();

    Program &m_program;
    QLabel *m_SSPanel2 = nullptr;
    QFrame *m_SSPanel1 = nullptr;
    QLabel *m_Image1 = nullptr;
    QFrame *m_Line1 = nullptr;
    QTextEdit *m_txtHelpMsg = nullptr;
    QLabel *m_lblMsg = nullptr;
    QLineEdit *m_txtEntry = nullptr;
    QCheckBox *m_chkChoice = nullptr;
    QProgressBar *m_pgBar = nullptr;
    QPushButton *m_cmdOK = nullptr;
    QPushButton *m_cmdCancel = nullptr;
    QPushButton *m_cmdWebPage = nullptr;
    bool m_helpCentred = false;
    bool m_cancelMarksStop = false;
    PromptButtons m_buttons = PromptButtons::Standard;
};

/// Shows text as a notice in the prompt dialog: centred, bold, without the entry box and its
/// prompt; the mode word is left as it is. Modal over the main window, or modeless and, when
/// topmost is true, above all other windows. The caller keeps no reference to the dialog.
void ShowNotice(Program &program, const QString &text, bool modal, bool topmost);

/// Puts a window above all windows that are not topmost (onTop true), or back among them,
/// without moving, resizing, hiding or re-showing it.
void SetWindowTopmost(QWidget *window, bool onTop);
