#include "downloadcommand.h"

#include <memory>

#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include "albumpages.h"
#include "albumpath.h"
#include "albumpicker.h"
#include "appstate.h"
#include "dialogs.h"
#include "frmdirlistbox.h"
#include "job.h"
#include "mediawatcher.h"
#include "program.h"
#include "prompts.h"
#include "waitcursor.h"

namespace {

const QString kHandleTag = QStringLiteral("modMain - HandleMediaFound");

/// The download's progress window, on the window thread only. It stays up while the job runs:
/// when closing the main window took it away, the next step of the download shows it again.
class DownloadView
{
public:
    explicit DownloadView(Program &program)
        : m_program(program)
    {}

    void begin(const QString &message, const QString &caption, int maximum)
    {
        close();
        m_message = message;
        m_caption = caption;
        m_maximum = maximum;
        m_value = 0;
        m_open = true;
        if (maximum == 0) {
            // Deleting from the medium: the hourglass until the progress window closes.
            m_waitCursor.emplace();
        }
        show();
    }

    void advance(int k, const QString &caption)
    {
        m_caption = caption;
        m_value = k;
        if (!m_open) {
            return;
        }
        if (!isShown()) {
            show();
            return;
        }
        m_progress->setCaption(caption);
        m_progress->setValue(k);
    }

    void setMessage(const QString &message)
    {
        m_message = message;
        m_caption.clear();
        if (!m_open) {
            return;
        }
        if (!isShown()) {
            show();
            return;
        }
        m_progress->setCaption(QString());
        m_progress->setText(message);
    }

    void close()
    {
        m_open = false;
        m_progress.reset();
        m_box.clear();
        m_waitCursor.reset();
    }

private:
    bool isShown() const
    {
        return m_progress && m_box && m_program.msgBox.loaded() == m_box.data();
    }

    void show()
    {
        m_progress.reset();
        m_progress = std::make_unique<PromptProgress>(m_program, m_message, m_maximum);
        m_box = m_program.msgBox.loaded();
        m_progress->setCancelMarksStop(true);
        m_progress->hideButtons();
        m_progress->setCaption(m_caption);
        if (m_value > 0) {
            m_progress->setValue(m_value);
        }
    }

    Program &m_program;
    std::unique_ptr<PromptProgress> m_progress;
    QPointer<frmMsgBox> m_box;
    std::optional<WaitCursor> m_waitCursor;
    QString m_message;
    QString m_caption;
    int m_maximum = 0;
    int m_value = 0;
    bool m_open = false;
};

/// A bold centred prompt without entry box whose Cancel is the download's stop answer.
PromptSpec downloadPrompt(const QString &mode, const QString &text)
{
    PromptSpec spec;
    spec.mode = mode;
    spec.text = text;
    spec.centred = true;
    spec.cancelMarksStop = true;
    return spec;
}

/// Tells when the album picker was hidden (OK and Cancel only hide it in the download's modes)
/// or unloaded; settles once, after the event that hid it.
class PickerWatch : public QObject
{
public:
    PickerWatch(frmDirListBox &picker, std::function<void()> settle)
        : QObject(&picker)
        , m_settle(std::move(settle))
    {
        picker.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && !event->spontaneous()) {
            QTimer::singleShot(0, this, m_settle);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_settle;
};

/// How the picker is set up for a download and what its answer is once it was hidden.
struct PickerMode
{
    std::function<void(frmDirListBox &)> setUp;
    /// The answer of a picker hidden by one of its buttons.
    std::function<JobAnswer(Program &, frmDirListBox &)> read;
};

/// A job question that shows the album picker in mode and answers what the picker chose.
JobQuestion pickerQuestion(Program &program, PickerMode mode)
{
    JobQuestion question;
    question.window =
        [&program, mode](std::function<void(const JobAnswer &)> reply) -> std::function<void()> {
        WindowSlot<frmDirListBox> &slot = albumPickerSlot(program);
        slot.unload();
        frmDirListBox &picker = slot.load();
        mode.setUp(picker);
        const QPointer<frmDirListBox> watched(&picker);
        const auto given = std::make_shared<bool>(false);
        const auto give = [given, reply](const JobAnswer &answer) {
            if (!*given) {
                *given = true;
                reply(answer);
            }
        };
        const auto settle = [&program, watched, mode, give] {
            WindowSlot<frmDirListBox> &slot = albumPickerSlot(program);
            frmDirListBox *shown = slot.loaded();
            if (watched && shown == watched && shown->isVisible()) {
                return; // shown again meanwhile: still choosing
            }
            // Unloaded (its Cancel in some modes, or the main window closed): nothing chosen.
            const JobAnswer answer =
                watched && shown == watched ? mode.read(program, *shown) : JobAnswer();
            if (watched && shown == watched) {
                slot.unload();
            }
            give(answer);
        };
        new PickerWatch(picker, settle);
        QObject::connect(&picker, &QObject::destroyed, &program, [give] {
            give(JobAnswer());
        });
        program.dialogs().open(picker);
        return [&program, watched, given] {
            *given = true;
            WindowSlot<frmDirListBox> &slot = albumPickerSlot(program);
            if (watched && slot.loaded() == watched) {
                slot.unload();
            }
        };
    };
    return question;
}

/// The picker in mode "HandleMediaFound": the album typed or chosen, by the picker's rule.
PickerMode albumChoice()
{
    PickerMode mode;
    mode.setUp = [](frmDirListBox &picker) {
        picker.setUpHandleMediaFoundMode();
    };
    mode.read = [](Program &program, frmDirListBox &picker) {
        JobAnswer answer;
        if (picker.cmdCancelTag == u"cancel") {
            return answer;
        }
        const Result<QString> album =
            AlbumPath::newAlbumPath(picker.txtAlbum()->text(), picker.folderListPath());
        if (!album) {
            program.state().log.error(kHandleTag, album.failure());
            return answer;
        }
        answer.ok = true;
        answer.entry = album.value();
        return answer;
    };
    return mode;
}

/// The picker in mode "manualdownload": the folder its location box shows (the folder clicked in
/// the list, else the one it has open), whose photos it counted. Its Cancel clears
/// ManualDownloadActive and unloads it.
PickerMode sourceChoice()
{
    PickerMode mode;
    mode.setUp = [](frmDirListBox &picker) {
        picker.setUpManualDownloadMode();
    };
    mode.read = [](Program &program, frmDirListBox &picker) {
        JobAnswer answer;
        answer.ok = program.state().ManualDownloadActive;
        answer.entry = picker.selectedFolder();
        return answer;
    };
    return mode;
}

/// A step on the window thread that the download waits for (the album page, which lets window
/// messages run while it fills, or a shared flag).
JobQuestion windowStep(std::function<void()> step)
{
    JobQuestion question;
    question.window = [step = std::move(step)](
                          std::function<void(const JobAnswer &)> reply) -> std::function<void()> {
        step();
        JobAnswer done;
        done.ok = true;
        reply(done);
        return {};
    };
    return question;
}

/// The download's questions and progress, asked from the job's worker: every question waits
/// for its answer in a dialog of its own, every view step runs on the window thread in order.
class JobDownloadQuestions : public DownloadQuestions
{
public:
    JobDownloadQuestions(Program &program, JobContext &work, std::shared_ptr<DownloadView> view)
        : m_program(program)
        , m_work(work)
        , m_view(std::move(view))
    {}

    void showMainWindow() override
    {
        m_work.toWindow([program = &m_program] {
            if (MainWindowView *main = program->mainWindow()) {
                main->showMaximisedInFront();
            }
        });
    }

    bool confirmDownload(const QString &text) override
    {
        return ask(QStringLiteral("mediaconnection"), text);
    }

    bool
    confirmDownloadWithChoice(const QString &text, const QString &choice, bool *ticked) override
    {
        const QString mode = QStringLiteral("mediaconnection");
        JobQuestion question;
        question.mode = mode;
        question.text = text;
        PromptSpec look = downloadPrompt(mode, text);
        look.choiceText = choice;
        question.look = look;
        const JobAnswer answer = m_work.askAndWait(question);
        *ticked = answer.ok && !answer.cancelled && answer.choice;
        return answer.ok && !answer.cancelled;
    }

    void showNotice(const QString &text) override { ask(QString(), text); }

    std::optional<QString> chooseAlbum() override
    {
        const JobAnswer answer = m_work.askAndWait(pickerQuestion(m_program, albumChoice()));
        if (!answer.ok || answer.cancelled) {
            return std::nullopt;
        }
        return answer.entry;
    }

    std::optional<QString> chooseSource()
    {
        const JobAnswer answer = m_work.askAndWait(pickerQuestion(m_program, sourceChoice()));
        if (!answer.ok || answer.cancelled) {
            return std::nullopt;
        }
        return answer.entry;
    }

    void beginProgress(const QString &message, const QString &caption, int maximum) override
    {
        m_work.toWindow([view = m_view, message, caption, maximum] {
            view->begin(message, caption, maximum);
        });
    }

    void advance(int k, int, const QString &caption) override
    {
        JobProgress step;
        step.caption = caption;
        step.value = k;
        m_work.report(step);
    }

    void setMessage(const QString &message) override
    {
        m_work.toWindow([view = m_view, message] {
            view->setMessage(message);
        });
    }

    void endProgress() override
    {
        m_work.toWindow([view = m_view] {
            view->close();
        });
    }

    void showAlbum(const QString &albumPath) override
    {
        m_work.askAndWait(windowStep([program = &m_program, albumPath] {
            if (AlbumPages *pages = program->albumPages()) {
                pages->openAlbumPage(albumPath);
            }
        }));
    }

    bool confirmDelete(const QString &text) override { return ask(QString(), text); }

    void refreshFreeSpace() override
    {
        m_work.toWindow([program = &m_program] {
            if (MainWindowView *main = program->mainWindow()) {
                main->DisplayDriveSpaceInfo();
            }
        });
    }

    void changeState(const std::function<void()> &change) override
    {
        m_work.askAndWait(windowStep(change));
    }

private:
    bool ask(const QString &mode, const QString &text)
    {
        JobQuestion question;
        question.mode = mode;
        question.text = text;
        question.look = downloadPrompt(mode, text);
        const JobAnswer answer = m_work.askAndWait(question);
        return answer.ok && !answer.cancelled;
    }

    Program &m_program;
    JobContext &m_work;
    std::shared_ptr<DownloadView> m_view;
};

/// Starts the download as a job: HandleMediaFound of sourcePath, or, for the manual download,
/// the source picker first. Questions and the view go through the job; closing windows only
/// stops viewing it.
bool startDownloadJob(Program &program,
                      const QString &sourcePath,
                      const QString &description,
                      bool manual)
{
    LibraryContext context = libraryContext(program);
    AppState *state = &program.state();
    const QString backupFolder =
        state->settings.ReadWinIniSetting(SettingsStore::kSection, QStringLiteral("backupfolder"));
    const auto view = std::make_shared<DownloadView>(program);

    Job job;
    job.name = QStringLiteral("Download");
    job.body = [&program, state, context, view, sourcePath, description, manual, backupFolder](
                   JobContext &work) {
        JobDownloadQuestions questions(program, work, view);
        MediaDownload download(*state, context, questions);
        download.setBackupFolder(backupFolder);
        download.setStopRequested([&work] {
            return work.isCancelled();
        });
        if (manual) {
            download.manualDownload([&questions] {
                return questions.chooseSource();
            });
        } else {
            download.HandleMediaFound(sourcePath, description, false);
        }
    };
    job.progressed = [view](const JobProgress &step) {
        view->advance(step.value, step.caption);
    };
    job.finished = [state, view](JobEnd) {
        view->close();
        // Every end clears the download's flags, a cancelled one included.
        state->MediaPromptActive = false;
        state->ManualDownloadActive = false;
    };
    return program.startJob(std::move(job));
}

} // namespace

bool runMediaDownload(Program &program,
                      const QString &sourcePath,
                      const QString &description,
                      bool manual)
{
    if (!DownloadText::isRemovable(description, sourcePath)) {
        return false;
    }
    return startDownloadJob(program, sourcePath, description, manual);
}

void ManualDownloadCommand(Program &program)
{
    startDownloadJob(program, QString(), QStringLiteral("REMOVABLE"), true);
}

void ShellSpy_ShellUpdated(Program &program,
                           long code,
                           const QString &description,
                           const QString &path)
{
    switch (code) {
    case MediaWatcher::kMediaInserted:
    case 256:
        runMediaDownload(program, path, description, false);
        return;
    case MediaWatcher::kFreeSpace:
        if (MainWindowView *main = program.mainWindow()) {
            main->DisplayDriveSpaceInfo();
        }
        return;
    default:
        return;
    }
}
