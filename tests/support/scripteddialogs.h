#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QMessageBox>
#include <QQueue>
#include <QSet>
#include <QString>
#include <QStringList>

#include "dialogs.h"

/// A Dialogs seam for tests: it never blocks. Each modal window, message box, file or colour
/// dialog takes the next scripted answer of its kind (or a default when none is left) and is
/// recorded in shown, in order.
class ScriptedDialogs : public Dialogs
{
public:
    /// Does what a person would do with a modal window and returns the result exec() gives.
    using ExecHandler = std::function<int(QDialog &)>;

    /// One window or dialog as it was when it was shown.
    struct Shown
    {
        /// "exec", "open", "messageBox", "openFileName", "color", "pageSetup", "print",
        /// "saveFileName" or "openUrl".
        QString kind;
        /// exec: the window's object name ("frmMsgBox", "frmSplash", ...).
        QString objectName;
        /// The window or dialog title.
        QString title;
        /// exec: the text of txtHelpMsg or lblTip1; messageBox: its text; openUrl: the address.
        QString text;
        /// exec: object name → text of every named label, text box and button.
        QHash<QString, QString> texts;
        /// exec: object names of the named controls hidden at that moment.
        QSet<QString> hidden;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QString filter;
        QString startFolder;
        QString defaultSuffix;
    };

    /// The next exec() runs handler. Without one, exec() records the window and returns
    /// QDialog::Rejected without touching it.
    void onExec(ExecHandler handler) { m_execHandlers.enqueue(std::move(handler)); }
    /// A handler that clicks the control named objectName (a button, or any widget with a mouse
    /// click) and returns the dialog's result.
    static ExecHandler click(const QString &objectName);
    /// A handler that runs inspect on the window, then then (or returns Rejected).
    static ExecHandler inspect(std::function<void(QDialog &)> look, ExecHandler then = {});
    /// A handler for a modal window of type W: shows it, runs step on it (types, clicks, presses
    /// a button), hides it as the end of its modal loop would and returns its result. Another
    /// window is left alone, with a warning, and answers Rejected.
    template <typename W>
    static ExecHandler showing(std::function<void(W &)> step)
    {
        return [step = std::move(step)](QDialog &dialog) {
            auto *window = qobject_cast<W *>(&dialog);
            if (!window) {
                qWarning("unexpected modal window %s", qPrintable(dialog.objectName()));
                return int(QDialog::Rejected);
            }
            window->show();
            step(*window);
            window->hide();
            return window->result();
        };
    }

    /// The next message box answers button (default when none is queued: NoButton).
    void answerMessageBox(QMessageBox::StandardButton button) { m_messageAnswers.enqueue(button); }
    /// The next open-file dialog answers path ("" is a cancel; the default).
    void answerOpenFileName(const QString &path) { m_fileAnswers.enqueue(path); }
    /// The next colour dialog answers colour; accepted false is a cancel (the initial colour).
    void answerColor(const QColor &colour, bool accepted = true)
    {
        m_colourAnswers.enqueue({colour, accepted});
    }
    /// The next page set-up dialog answers confirmed (default: false).
    void answerPageSetup(bool confirmed) { m_pageSetupAnswers.enqueue(confirmed); }
    /// The next print dialog answers confirmed (default: false); setUp, when given, changes the
    /// printer as a person would (copies, output file).
    void answerPrint(bool confirmed, std::function<void(QPrinter &)> setUp = {})
    {
        m_printAnswers.enqueue({confirmed, std::move(setUp)});
    }
    /// The next save-file dialog answers path ("" is a cancel; the default).
    void answerSaveFileName(const QString &path) { m_saveAnswers.enqueue(path); }

    /// What was shown, in order.
    QList<Shown> shown;
    /// The object names of the windows shown through exec(), in order.
    QStringList execNames() const;
    /// The shown entries of one kind.
    QList<Shown> shownOfKind(const QString &kind) const;
    /// Scripted answers not used yet (a test may check its script ran out).
    qsizetype pendingExecHandlers() const { return m_execHandlers.size(); }

    int exec(QDialog &dialog) override;
    /// Records the window (kind "open") and leaves it open: nobody answers it here (AsyncDialogs
    /// does, from the event loop).
    void open(QDialog &dialog) override;
    /// Records the message as a "messageBox" that needs no answer.
    void showMessage(QWidget *parent,
                     QMessageBox::Icon icon,
                     const QString &title,
                     const QString &text) override;
    QMessageBox::StandardButton messageBox(QWidget *parent,
                                           QMessageBox::Icon icon,
                                           const QString &title,
                                           const QString &text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton) override;
    QString openFileName(QWidget *parent,
                         const QString &caption,
                         const QString &startFolder,
                         const QString &filter,
                         const QString &defaultSuffix) override;
    QColor color(QWidget *parent, const QColor &initial, bool *accepted) override;
    bool pageSetup(QWidget *parent, QPrinter &printer) override;
    bool print(QWidget *parent, QPrinter &printer) override;
    QString saveFileName(QWidget *parent,
                         const QString &caption,
                         const QString &startPath,
                         const QString &filter) override;
    /// Records the address; no browser starts. Returns true.
    bool openUrl(const QUrl &url) override;

protected:
    /// The next queued message box answer, if any.
    std::optional<QMessageBox::StandardButton> takeMessageAnswer()
    {
        if (m_messageAnswers.isEmpty()) {
            return std::nullopt;
        }
        return m_messageAnswers.dequeue();
    }
    /// Records dialog as shown (kind "exec") and hands back its scripted handler, if any.
    ExecHandler takeExecHandler(QDialog &dialog, const QString &kind);

private:
    struct ColourAnswer
    {
        QColor colour;
        bool accepted = true;
    };

    /// Records a file dialog of kind and takes its answer from answers ("" when none is left).
    QString fileAnswer(const QString &kind,
                       const QString &caption,
                       const QString &startFolder,
                       const QString &filter,
                       const QString &defaultSuffix,
                       QQueue<QString> &answers);

    QQueue<ExecHandler> m_execHandlers;
    QQueue<QMessageBox::StandardButton> m_messageAnswers;
    QQueue<QString> m_fileAnswers;
    QQueue<ColourAnswer> m_colourAnswers;
    QQueue<bool> m_pageSetupAnswers;
    struct PrintAnswer
    {
        bool confirmed = false;
        std::function<void(QPrinter &)> setUp;
    };
    QQueue<PrintAnswer> m_printAnswers;
    QQueue<QString> m_saveAnswers;
};
