#pragma once

#include <functional>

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
/// or its owner closing, answers like Cancel.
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
    void close(bool fromItsOwnButton);

    Program &m_program;
    /// The context of the dialog's connections: they end with this object.
    QObject m_context;
    QPointer<frmMsgBox> m_box;
    /// The question's message box (a MessageBoxLook) while it is open.
    QPointer<QMessageBox> m_messageBox;
    std::function<void(const JobAnswer &)> m_reply;
};
