#pragma once

#include <QStringList>

#include "scripteddialogs.h"

/// ScriptedDialogs that also answer the windows opened with open() (a job's questions): the
/// next scripted handler (onExec(), AppFixture::scriptPrompt(), ...) runs on the window from
/// the event loop, after open() has returned, as a person answers while the program goes on.
/// Without a handler the window stays open for the test to answer. A message box opened this
/// way is recorded as a "messageBox" and takes the next answerMessageBox(). Modal windows are
/// answered as ScriptedDialogs answers them.
class AsyncDialogs : public ScriptedDialogs
{
public:
    void open(QDialog &dialog) override;

    /// The object names of the windows opened with open(), in order.
    QStringList openNames() const;
};
