#pragma once

#include <any>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <QFuture>
#include <QPromise>
#include <QString>

class JobRunner;

/// What a job tells its window while it works. A part left at its default keeps what the
/// window shows: -1 keeps a number, an empty text keeps the text.
struct JobProgress
{
    /// The message ("Resizing Copies of Photos ...").
    QString text;
    /// The caption above the bar ("Copying File 3 of 9").
    QString caption;
    int value = -1;
    int maximum = -1;
};

/// The answer to a JobQuestion: OK or not and the entry's text, or "cancel" when the job was
/// cancelled (or the program shut down) before anybody answered.
struct JobAnswer
{
    bool ok = false;
    QString entry;
    /// The question's choice (a tick box) was ticked.
    bool choice = false;
    bool cancelled = false;

    static JobAnswer cancel()
    {
        JobAnswer answer;
        answer.cancelled = true;
        return answer;
    }
};

/// A question a job asks mid-way (categorise, delete from the card, overwrite, certificate, ...).
/// The window side shows it in a dialog of its own; look, when set, carries the window layer's
/// full description of the dialog (a PromptSpec) and wins over the plain fields.
struct JobQuestion
{
    /// The mode word ("categorize", "certificate", ...).
    QString mode;
    QString text;
    /// Cancel's caption ("NO" for the yes/no questions).
    QString cancelCaption = QStringLiteral("NO");
    /// An entry box with its prompt.
    bool entryShown = false;
    QString entryLabel;
    QString entryText;
    std::any look;
    /// A window of the asking feature's own (a folder picker, a step that must end before the
    /// job goes on) instead of the prompt dialog. Called on the window thread with reply, it
    /// shows its window without waiting and calls reply once, when the answer is known (at once
    /// for a step without a window). It returns what closes its window when the question is
    /// withdrawn (the job cancelled); reply does nothing from then on.
    std::function<std::function<void()>(std::function<void(const JobAnswer &)> reply)> window;
};

/// How a job ended, as its finished step learns it.
enum class JobEnd {
    /// The body returned without being asked to stop.
    Completed,
    /// The body returned after cancel() (it may have stopped early).
    Cancelled,
};

/// What a job's body has of the program while it runs on its worker thread: a stop flag,
/// progress and questions. Every call is safe from the worker; nothing here touches a window.
class JobContext
{
public:
    /// Whether the job was asked to stop (the runner's cancel(), or the program shutting down).
    /// A body reads it between its steps and returns soon after it turns true.
    bool isCancelled() const { return m_shared->cancelled.load(); }

    /// Hands progress to the window thread (a queued call); never waits.
    void report(const JobProgress &progress);

    /// Asks question on the window thread. The future is always fulfilled: with the answer, or
    /// with JobAnswer::cancel() when the job is cancelled or the runner goes first.
    QFuture<JobAnswer> ask(const JobQuestion &question);
    /// ask() and wait for its answer on the worker.
    JobAnswer askAndWait(const JobQuestion &question);

    /// Runs call on the window thread (queued), while the job's runner stands; for a view that
    /// wants more than JobProgress. call must capture values only.
    void toWindow(std::function<void()> call);

    /// Runs call once when the job is cancelled, on the thread that cancels it (the window
    /// thread), or at once here when it was cancelled already: for a body waiting on something
    /// isCancelled() cannot wake (a pause). call must be quick, safe from any thread and
    /// capture values only; a later call replaces an earlier one not yet run.
    void whenCancelled(std::function<void()> call);

private:
    friend class JobRunner;
    /// One thing the worker hands to the window thread, in order.
    struct Outgoing
    {
        enum class Kind { Progress, Question, Call, Ended } kind = Kind::Progress;
        JobProgress progress;
        JobQuestion question;
        std::function<void()> call;
    };
    /// The state a job's worker and the window thread share. Everything the worker hands over
    /// goes through this mutex (the window thread is only woken by a signal without data), so
    /// each hand-over is ordered for the thread checker as it is for the program.
    struct Shared
    {
        std::atomic<bool> cancelled{false};
        std::mutex mutex;
        std::condition_variable answered;
        std::deque<Outgoing> outbox;
        /// The question waiting for an answer, at most one, and its answer once given.
        std::optional<QPromise<JobAnswer>> pending;
        std::optional<JobAnswer> answer;
        /// Run by the runner's cancel(), once (JobContext::whenCancelled).
        std::function<void()> onCancel;
        /// Fulfils the pending question with given; false when none was waiting.
        bool fulfil(const JobAnswer &given);
    };

    JobContext(JobRunner &runner, std::shared_ptr<Shared> shared)
        : m_runner(runner)
        , m_shared(std::move(shared))
    {}
    /// Queues item for the window thread and wakes it.
    void hand(Outgoing item);

    JobRunner &m_runner;
    std::shared_ptr<Shared> m_shared;
};

/// A long operation as a value: what it works on is captured by value in its steps (paths, ids,
/// selections; never a window).
struct Job
{
    /// A short name for the log and tests ("Resize").
    QString name;
    /// The work itself, run on the worker thread. It must not touch windows or objects a window
    /// owns; it talks to the window thread through its JobContext.
    std::function<void(JobContext &)> body;
    /// Progress on the window thread (optional).
    std::function<void(const JobProgress &)> progressed;
    /// The end on the window thread, once, after body returned (optional). Not called when the
    /// runner is destroyed while the job runs.
    std::function<void(JobEnd)> finished;
};

/// How the window layer shows a job's question: without blocking, in a dialog of its own.
class JobQuestions
{
public:
    virtual ~JobQuestions();
    /// Shows question and returns at once; reply is called once, on the window thread, with
    /// the answer (closing the dialog without a button answers like its Cancel).
    virtual void show(const JobQuestion &question,
                      std::function<void(const JobAnswer &)> reply) = 0;
    /// Closes the question shown (the job was cancelled); its reply is not called any more.
    virtual void withdraw() = 0;
};
