#pragma once

#include <functional>
#include <memory>

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include "job.h"

class frmMsgBox;
class Program;

/// A job's question shown as a system message box (title, icon, buttons) instead of the prompt
/// dialog, carried in JobQuestion::look; the answer is OK when yesButton was pressed.
struct MessageBoxLook
{
    QMessageBox::Icon icon = QMessageBox::Question;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    QMessageBox::StandardButton defaultButton = QMessageBox::No;
    QMessageBox::StandardButton yesButton = QMessageBox::Yes;
};

/// Shows a job's question in a prompt dialog of its own (never the program's shared one, which
/// may be the job's progress window), opened with open() over the main window so the event loop
/// and the job go on. Its buttons answer as the prompt dialog's do; closing it without a button,
/// or its owner closing, answers like Cancel. A question that brings a window of its own
/// (JobQuestion::window) is shown by it instead, and closed through it when withdrawn.
class JobQuestionDialogs : public JobQuestions
{
public:
    explicit JobQuestionDialogs(Program &program);
    ~JobQuestionDialogs() override;

    void show(const JobQuestion &question, std::function<void(const JobAnswer &)> reply) override;
    void withdraw() override;

    /// The question's prompt dialog while it is open, or nullptr.
    frmMsgBox *dialog() const { return m_box.data(); }

private:
    void showMessageBox(const MessageBoxLook &look);
    void answer(const JobAnswer &answer);
    /// Closes a question's window: later when one of its own buttons is still running, else now.
    void dismiss(QDialog *box, bool fromItsOwnButton);
    void close(bool fromItsOwnButton);

    Program &m_program;
    /// The context of the dialog's connections: they end with this object.
    QObject m_context;
    QPointer<frmMsgBox> m_box;
    /// The question's message box (a MessageBoxLook) while it is open.
    QPointer<QMessageBox> m_messageBox;
    /// Closes the window of a question that brought its own.
    std::function<void()> m_closeWindow;
    /// Counts the questions shown: a late reply of an earlier one's window is not this one's.
    quint64 m_asked = 0;
    /// Ends with this object: a window's reply that comes later reaches nothing.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
    std::function<void(const JobAnswer &)> m_reply;
};
