#pragma once

#include <optional>

#include <QPointer>
#include <QString>

#include "frmmsgbox.h"

class Program;

/// What the prompt dialog shows for one question or message. Every part a caller relies on is
/// set from here, since a hidden dialog keeps the texts of its previous use.
struct PromptSpec
{
    /// The mode word written into the dialog's Tag ("closewindows", "album", "wizard#" + ...).
    QString mode;
    /// Leaves the dialog's Tag as it is instead (plain messages that never set a mode).
    bool keepMode = false;
    /// The message; notices begin with a line break.
    QString text;
    bool bold = true;
    bool centred = false;
    /// The message's font family and point size ("Arial", 9); empty and 0 keep the dialog's.
    QString fontFamily;
    int fontPointSize = 0;
    /// The entry box and its prompt (lblMsg); hidden when entryShown is false.
    bool entryShown = false;
    QString entryLabel;
    QString entryText;
    /// A choice to tick below the message (QCheckBox caption); empty: none.
    QString choiceText;
    bool okShown = true;
    bool cancelShown = true;
    /// Cancel's caption ("Cancel" at load; "NO" for the yes/no questions, "OK" for notices).
    QString cancelCaption = QStringLiteral("Cancel");
    /// Where OK and Cancel sit (OK in Cancel's place for a message with OK only, ...).
    PromptButtons buttons = PromptButtons::Standard;
    /// Written into cmdCancelTag before the dialog shows ("wizardend").
    QString cancelTag;
    /// Cancel answers "cancel" and only hides the dialog, for long work that reads the stop
    /// answer between its steps (a download's questions and progress); else Cancel unloads it.
    bool cancelMarksStop = false;
};

/// Holds the program's job runner for as long as a modal question of a window's handler is
/// open (JobRunner::holdQuestion): work waiting for the runner (a card inserted meanwhile) then
/// comes after the answer instead of taking the dialog over. askPrompt() and the questions built
/// on it hold one; a modal question shown another way takes one around its dialog.
class QuestionHold
{
public:
    explicit QuestionHold(Program &program);
    ~QuestionHold();
    QuestionHold(const QuestionHold &) = delete;
    QuestionHold &operator=(const QuestionHold &) = delete;

private:
    QPointer<Program> m_program;
};

/// Makes box show what spec describes: its mode word (unless keepMode), cmdCancelTag and look.
/// For a dialog of its own (a job's question); the prompt functions below use the program's.
void describePrompt(frmMsgBox &box, const PromptSpec &spec);

/// Shows spec modally over the main window and returns the answer. The dialog only recorded
/// it; the caller acts. The runner is held (QuestionHold) while the dialog is open.
PromptAnswer askPrompt(Program &program, const PromptSpec &spec);

/// A yes/no question in mode ("closewindows", "categorize", "certificate"), Cancel captioned
/// noCaption: true for OK. The dialog is unloaded afterwards.
bool askYesNo(Program &program,
              const QString &mode,
              const QString &text,
              const QString &noCaption = QStringLiteral("NO"));

/// Asks for a text (entry box with its prompt label) in mode; the entry for OK, nothing for
/// Cancel. An empty entry confirmed with OK is an empty text, not nothing.
std::optional<QString>
askText(Program &program, const QString &mode, const QString &text, const QString &label);

/// The notice of ShowNotice, modal over the main window; returns when it was closed.
void showNotice(Program &program, const QString &text);

/// A progress window for long work: the prompt dialog shown modelessly and always on top with
/// the text and, when maximum > 0, its progress bar from 0 to maximum. Unloaded when the object
/// goes. cancelled() is true once Cancel was pressed in a window that marks a stop ("cancel").
class PromptProgress
{
public:
    PromptProgress(Program &program, const QString &text, int maximum = 0);
    /// A progress window that looks as look describes (text, bold, centred, buttons and their
    /// places); look's mode and cancelTag are not applied: the dialog's Tag and cmdCancelTag
    /// stay as they are, so a download's stop answer is still read.
    PromptProgress(Program &program, const PromptSpec &look, int maximum);
    ~PromptProgress();
    PromptProgress(const PromptProgress &) = delete;
    PromptProgress &operator=(const PromptProgress &) = delete;

    /// Advances the bar, which repaints itself at once.
    void setValue(int value);
    /// Replaces the text and repaints the dialog.
    void setText(const QString &text);
    bool cancelled() const;
    /// The caption label above the bar (lblMsg, "Copying File 3 of 9"), centred, bold when the
    /// message is; an empty text hides it.
    void setCaption(const QString &caption);
    /// A window of the work alone: OK and Cancel hidden (copies and moves run to the end).
    void hideButtons();
    /// Whether Cancel, or closing the window, answers "cancel" (cancelled()) and only hides
    /// the window; off unless the look asked for it.
    void setCancelMarksStop(bool marksStop);

private:
    void show(int maximum);

    Program &m_program;
    QPointer<frmMsgBox> m_box;
};
