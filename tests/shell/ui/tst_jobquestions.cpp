// A job's questions in the running program: a prompt dialog of its own, opened without
// blocking and answered from the event loop, beside the progress window; the busy notice for
// a second piece of long work never stops the first.

#include <future>

#include <QTest>

#include "appstate.h"
#include "asyncdialogs.h"
#include "frmmsgbox.h"
#include "jobdialog.h"
#include "mdimain.h"
#include "press.h"
#include "program.h"
#include "promptcontrols.h"
#include "prompts.h"
#include "testhome.h"

using namespace Qt::StringLiterals;

namespace {

struct JobFixture
{
    TestHome home;
    std::unique_ptr<AppState> state = home.makeState();
    AsyncDialogs dialogs;
    std::unique_ptr<Program> program = std::make_unique<Program>(*state, dialogs);
    std::unique_ptr<MDIMain> main = std::make_unique<MDIMain>(*program);

    JobFixture() { main->show(); }
    ~JobFixture()
    {
        main.reset();
        program.reset();
    }
};

/// A job that asks one question and keeps the answer; ended tells when its finished step ran.
Job askingJob(const JobQuestion &question,
              std::shared_ptr<JobAnswer> answer,
              std::shared_ptr<bool> ended)
{
    Job job;
    job.name = u"asking"_s;
    job.body = [question, answer](JobContext &context) {
        *answer = context.askAndWait(question);
    };
    job.finished = [ended](JobEnd) {
        *ended = true;
    };
    return job;
}

} // namespace

class TestJobQuestions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void questionInADialogOfItsOwn_data();
    void questionInADialogOfItsOwn();
    void busyNoticeNeverStopsTheJob();
    void ownerClosingAnswersCancel_data();
    void ownerClosingAnswersCancel();
    void questionInAWindowOfTheFeature_data();
    void questionInAWindowOfTheFeature();
};

void TestJobQuestions::questionInADialogOfItsOwn_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("entry");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("ok");
    QTest::newRow("categorise, OK") << u"categorize"_s << false << u"ok"_s << true;
    QTest::newRow("categorise, NO") << u"categorize"_s << false << u"cancel"_s << false;
    QTest::newRow("a name, OK") << u"album"_s << true << u"ok"_s << true;
    QTest::newRow("closed by the window manager")
        << u"certificate"_s << false << u"close"_s << false;
}

void TestJobQuestions::questionInADialogOfItsOwn()
{
    QFETCH(QString, mode);
    QFETCH(bool, entry);
    QFETCH(QString, action);
    QFETCH(bool, ok);
    JobFixture f;
    // The shared prompt dialog shows a progress window meanwhile; it stays as it is.
    PromptProgress progress(*f.program, u"\nWorking......"_s, 5);
    frmMsgBox *progressWindow = f.program->msgBox.loaded();
    QVERIFY(progressWindow);

    frmMsgBox *asked = nullptr;
    f.dialogs.onExec(ScriptedDialogs::showing<frmMsgBox>([&](frmMsgBox &box) {
        asked = &box;
        QCOMPARE(box.Tag, mode);
        QVERIFY(f.program->jobs().isAsking());
        if (entry) {
            PromptControls::txtEntry(box)->setText(u"Summer"_s);
        }
        if (action == u"ok") {
            press(PromptControls::cmdOK(box));
        } else if (action == u"cancel") {
            press(PromptControls::cmdCancel(box));
        } else {
            static_cast<QDialog &>(box).reject();
        }
    }));
    JobQuestion question;
    question.mode = mode;
    question.text = u"\nCategorise the photos?"_s;
    question.entryShown = entry;
    auto answer = std::make_shared<JobAnswer>();
    auto ended = std::make_shared<bool>(false);
    QVERIFY(f.program->startJob(askingJob(question, answer, ended)));

    QTRY_VERIFY(*ended);
    QVERIFY(asked && asked != progressWindow);
    QCOMPARE(f.program->msgBox.loaded(), progressWindow);
    QCOMPARE(f.dialogs.openNames(), QStringList{u"frmMsgBox"_s});
    const ScriptedDialogs::Shown shown = f.dialogs.shownOfKind(u"open"_s).first();
    QCOMPARE(shown.text, question.text);
    QCOMPARE(shown.texts.value(u"cmdCancel"_s), u"NO"_s);
    QCOMPARE(answer->ok, ok);
    QVERIFY(!answer->cancelled);
    QCOMPARE(answer->entry, entry ? u"Summer"_s : QString());
    QVERIFY(!f.program->isBusy() && !f.program->jobs().isAsking());
    // The question's dialog is gone; nothing waits for it.
    QTRY_VERIFY(f.main->findChildren<frmMsgBox *>().size() == 1);
}

void TestJobQuestions::busyNoticeNeverStopsTheJob()
{
    JobFixture f;
    bool secondRan = false;
    f.program->provide(MainCommand::Download, f.main.get(), [&secondRan] {
        secondRan = true;
    });
    std::promise<void> gate;
    auto ended = std::make_shared<bool>(false);
    Job job;
    job.body = [opened = gate.get_future().share()](JobContext &) {
        opened.wait();
    };
    job.finished = [ended](JobEnd) {
        *ended = true;
    };
    QVERIFY(f.program->startJob(std::move(job)));

    // A second long command, and a second job: refused with the notice, which nobody answers.
    QVERIFY(!f.program->run(MainCommand::Download));
    QVERIFY(!f.program->startJob(Job{u"second"_s, [](JobContext &) {}, {}, {}}));
    QVERIFY(!secondRan);
    const QList<ScriptedDialogs::Shown> told = f.dialogs.shownOfKind(u"messageBox"_s);
    QCOMPARE(told.size(), 2);
    QCOMPARE(told.first().text, Program::busyNotice());
    QVERIFY(f.program->jobs().isRunning());
    gate.set_value();
    QTRY_VERIFY(*ended);
    QVERIFY(!f.program->isBusy());

    // Long work still held in a handler and a job exclude each other.
    {
        const BusyToken busy = f.program->busy();
        QVERIFY(!f.program->startJob(Job{u"held"_s, [](JobContext &) {}, {}, {}}));
    }
    QVERIFY(f.program->run(MainCommand::Download));
    QVERIFY(secondRan);
}

void TestJobQuestions::ownerClosingAnswersCancel_data()
{
    QTest::addColumn<bool>("programGoes");
    QTest::newRow("main window destroyed") << false;
    QTest::newRow("program destroyed") << true;
}

void TestJobQuestions::ownerClosingAnswersCancel()
{
    QFETCH(bool, programGoes);
    JobFixture f;
    JobQuestion question;
    question.mode = u"overwrite"_s;
    question.text = u"\nReplace it?"_s;
    auto answer = std::make_shared<JobAnswer>();
    answer->ok = true;
    auto ended = std::make_shared<bool>(false);
    if (programGoes) {
        // Without a main window the question has no owner: only the program's end closes it.
        f.main.reset();
    }
    QVERIFY(f.program->startJob(askingJob(question, answer, ended)));
    QTRY_VERIFY(f.program->jobs().isAsking());

    if (programGoes) {
        f.program.reset();
        // The worker was woken and waited for; its finished step never runs.
        QVERIFY(answer->cancelled);
        QVERIFY(!*ended);
    } else {
        f.main.reset();
        QTRY_VERIFY(*ended);
        QVERIFY(!answer->ok);
        QVERIFY(!f.program->isBusy());
    }
}

void TestJobQuestions::questionInAWindowOfTheFeature_data()
{
    QTest::addColumn<bool>("withdrawn");
    QTest::newRow("answered by its window") << false;
    QTest::newRow("withdrawn: the program goes") << true;
}

void TestJobQuestions::questionInAWindowOfTheFeature()
{
    QFETCH(bool, withdrawn);
    JobFixture f;
    // The feature's window stands for a folder picker: open while the job waits, answered later.
    std::function<void(const JobAnswer &)> reply;
    int closed = 0;
    JobQuestion question;
    question.window = [&](std::function<void(const JobAnswer &)> given) -> std::function<void()> {
        reply = std::move(given);
        return [&closed] {
            ++closed;
        };
    };
    auto answer = std::make_shared<JobAnswer>();
    auto ended = std::make_shared<bool>(false);
    QVERIFY(f.program->startJob(askingJob(question, answer, ended)));
    QTRY_VERIFY(reply);
    QVERIFY(f.program->jobs().isAsking());
    // No prompt dialog of its own is opened for it.
    QVERIFY(f.dialogs.openNames().isEmpty());

    JobAnswer chosen;
    chosen.ok = true;
    chosen.entry = u"/albums/Trip"_s;
    if (withdrawn) {
        f.main.reset();
        f.program.reset();
        QCOMPARE(closed, 1);
        QVERIFY(answer->cancelled);
        // A window that answers after it was closed reaches nothing.
        reply(chosen);
        QVERIFY(answer->cancelled);
        return;
    }
    reply(chosen);
    QTRY_VERIFY(*ended);
    QCOMPARE(closed, 0);
    QVERIFY(answer->ok && !answer->cancelled);
    QCOMPARE(answer->entry, chosen.entry);
    // A second reply of the same window is not taken for a later question's answer.
    reply(JobAnswer());
    QVERIFY(!f.program->isBusy());
}

QTEST_MAIN(TestJobQuestions)
#include "tst_jobquestions.moc"
