#include "jobdialog.h"

#include "dialogs.h"
#include "frmmsgbox.h"
#include "program.h"
#include "prompts.h"

namespace {

PromptSpec specOf(const JobQuestion &question)
{
    if (const auto *look = std::any_cast<PromptSpec>(&question.look)) {
        return *look;
    }
    PromptSpec spec;
    spec.mode = question.mode;
    spec.text = question.text;
    spec.cancelCaption = question.cancelCaption;
    spec.entryShown = question.entryShown;
    spec.entryLabel = question.entryLabel;
    spec.entryText = question.entryText;
    return spec;
}

} // namespace

JobQuestionDialogs::JobQuestionDialogs(Program &program)
    : m_program(program)
{}

JobQuestionDialogs::~JobQuestionDialogs()
{
    withdraw();
}

void JobQuestionDialogs::show(const JobQuestion &question,
                              std::function<void(const JobAnswer &)> reply)
{
    // One question at a time: a job waits for each answer before it asks again.
    withdraw();
    m_reply = std::move(reply);
    const quint64 asked = ++m_asked;
    if (const auto *look = std::any_cast<MessageBoxLook>(&question.look)) {
        showMessageBox(*look);
        return;
    }
    if (question.window) {
        // The feature's own window; its reply may come at once, before its closer is known.
        // A window may outlive the program's questions: its late reply then reaches nothing.
        const std::weak_ptr<int> alive = m_lifetime;
        std::function<void()> closer =
            question.window([this, alive, asked](const JobAnswer &given) {
                if (!alive.expired() && asked == m_asked && m_reply) {
                    answer(given);
                }
            });
        if (asked == m_asked && m_reply) {
            m_closeWindow = std::move(closer);
        }
        return;
    }
    auto *box = new frmMsgBox(m_program, m_program.mainWidget());
    m_box = box;
    describePrompt(*box, specOf(question));
    QObject::connect(box,
                     &frmMsgBox::answered,
                     &m_context,
                     [this, box](bool ok, const QString &entry) {
                         JobAnswer given;
                         given.ok = ok;
                         given.entry = entry;
                         given.choice = box->isChoiceTicked();
                         answer(given);
                     });
    // Closed without a button (no button shown), or destroyed with its owner: the job must
    // not wait for ever.
    QObject::connect(box, &QDialog::finished, &m_context, [this] {
        answer(JobAnswer());
    });
    QObject::connect(box, &QObject::destroyed, &m_context, [this] {
        // Emitted while the dialog is being destroyed (its owner went): it is no longer ours
        // to hide or delete.
        m_box.clear();
        answer(JobAnswer());
    });
    m_program.dialogs().open(*box);
}

void JobQuestionDialogs::showMessageBox(const MessageBoxLook &look)
{
    auto *box =
        new QMessageBox(look.icon, look.title, look.text, look.buttons, m_program.mainWidget());
    box->setDefaultButton(look.defaultButton);
    m_messageBox = box;
    const QMessageBox::StandardButton yes = look.yesButton;
    // Closed without a button, or destroyed with its owner, answers like No.
    QObject::connect(box, &QDialog::finished, &m_context, [this, box, yes] {
        JobAnswer given;
        given.ok = box->clickedButton() && box->standardButton(box->clickedButton()) == yes;
        answer(given);
    });
    QObject::connect(box, &QObject::destroyed, &m_context, [this] {
        m_messageBox.clear();
        answer(JobAnswer());
    });
    m_program.dialogs().open(*box);
}

void JobQuestionDialogs::answer(const JobAnswer &given)
{
    const std::function<void(const JobAnswer &)> reply = std::move(m_reply);
    m_reply = nullptr;
    close(true);
    if (reply) {
        reply(given);
    }
}

void JobQuestionDialogs::withdraw()
{
    m_reply = nullptr;
    close(false);
}

void JobQuestionDialogs::close(bool fromItsOwnButton)
{
    if (QMessageBox *box = m_messageBox.data()) {
        m_messageBox.clear();
        dismiss(box, fromItsOwnButton);
    }
    if (const std::function<void()> closeWindow = std::move(m_closeWindow)) {
        m_closeWindow = nullptr;
        if (!fromItsOwnButton) {
            closeWindow();
        }
    }
    if (!m_box) {
        return;
    }
    frmMsgBox *box = m_box.data();
    m_box.clear();
    dismiss(box, fromItsOwnButton);
}

void JobQuestionDialogs::dismiss(QDialog *box, bool fromItsOwnButton)
{
    QObject::disconnect(box, nullptr, &m_context, nullptr);
    // The buttons of some modes only hide the dialog; it is this question's alone, so it goes:
    // later when one of its own buttons is still running, else now (the program may be going).
    box->hide();
    if (fromItsOwnButton) {
        box->deleteLater();
    } else {
        delete box;
    }
}
