#pragma once

// The transfer component's worker: the one file that sees libcurl. Private to the FTP code:
// only inettransfer.cpp and inetworker.cpp include it.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <curl/curl.h>

#include "inettransfer.h"

/// Runs the commands on its own thread with the one curl handle of the session.
class InetWorker : public QObject
{
    Q_OBJECT
public:
    /// A listing larger than this is not read to its end: the command fails.
    static constexpr qsizetype kListingCap = 16 * 1024 * 1024;
    /// The slowest transfer a command's overall limit allows for, in bytes a second.
    static constexpr qint64 kMinimumRate = 4096;
    /// An upload goes to its name with this added until the server has all of it.
    static constexpr char kPartialSuffix[] = ".gbpart";

    explicit InetWorker(std::shared_ptr<std::atomic<quint64>> generation);
    ~InetWorker() override { closeHandle(); }

    void setSettings(const InetSettings &s)
    {
        m_settings = s;
        m_hostPort = s.host.trimmed() + QLatin1Char(':') + QString::number(s.port);
        readPin();
        closeHandle(); // the next command logs in with the new settings
        m_cwd.clear();
    }

    /// Runs op and returns what it reported; question answers a certificate that needs the
    /// user, and step hears of each notification as it comes, both on this thread.
    InetReply run(quint64 generation,
                  const InetOperation &op,
                  const InetTransfer::CertificateQuestion &question,
                  const InetTransfer::StepHeard &step)
    {
        m_steps.clear();
        m_question = question;
        m_stepHeard = step;
        execute(generation, op);
        m_question = nullptr;
        m_stepHeard = nullptr;
        InetReply reply;
        reply.steps = std::move(m_steps);
        reply.utf8Names = m_utf8Names;
        m_steps.clear();
        return reply;
    }

private:
    struct Outcome
    {
        CURLcode code = CURLE_OK;
        QByteArray data;
        /// The data stop being taken beyond this size (the write then fails).
        qsizetype cap = kListingCap;
        bool overflowed = false;
    };

    void execute(quint64 generation, const InetOperation &op);
    void
    post(quint64, int state, long code, const QString &info, const QByteArray &data, bool encrypted)
    {
        m_steps.append(InetStep{state, code, info, data, encrypted});
        if (m_stepHeard) {
            m_stepHeard(m_steps.constLast());
        }
    }
    QList<InetStep> m_steps;
    InetTransfer::CertificateQuestion m_question;
    InetTransfer::StepHeard m_stepHeard;

    bool current(quint64 generation) const { return *m_generation == generation; }
    /// The key the user accepted for this server earlier, from the accepted-certificates file.
    void readPin();
    void closeHandle()
    {
        if (m_curl) {
            curl_easy_cleanup(m_curl);
            m_curl = nullptr;
        }
        if (m_multi) {
            curl_multi_cleanup(m_multi); // its cached control connection says QUIT
            m_multi = nullptr;
        }
        m_loggedIn = false;
    }
    QByteArray url(const QString &folder, const QString &name = {}) const;
    CURLcode performOnMulti(CURL *h);
    Outcome
    perform(quint64 generation, const QByteArray &url, const std::function<void(CURL *)> &setup);
    void fail(quint64 generation, CURLcode code);

    static size_t onHeader(char *data, size_t size, size_t count, void *self)
    {
        auto *w = static_cast<InetWorker *>(self);
        w->m_replyLines.append(QString::fromUtf8(data, qsizetype(size * count)).trimmed());
        return size * count;
    }
    static size_t onData(char *data, size_t size, size_t count, void *target)
    {
        auto *outcome = static_cast<Outcome *>(target);
        const qsizetype bytes = qsizetype(size * count);
        if (outcome->data.size() + bytes > outcome->cap) {
            outcome->overflowed = true;
            return 0; // ends the transfer with a write error
        }
        outcome->data.append(data, bytes);
        return size * count;
    }
    /// The trace of GLIMMERBOOK_FTP_TRACE: the conversation with the server, the password
    /// masked.
    static int onTrace(CURL *, curl_infotype type, char *data, size_t size, void *);
    static size_t onFileData(char *data, size_t size, size_t count, void *target)
    {
        return size_t(static_cast<QFile *>(target)->write(data, qint64(size * count)));
    }
    static size_t onFileRead(char *buffer, size_t size, size_t count, void *source)
    {
        const qint64 got = static_cast<QFile *>(source)->read(buffer, qint64(size * count));
        return got < 0 ? CURL_READFUNC_ABORT : size_t(got);
    }
    static int
    onProgress(void *self, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
    {
        auto *w = static_cast<InetWorker *>(self);
        if (!w->current(w->m_running)) {
            return 1;
        }
        const qint64 moved = qint64(downloaded) + qint64(uploaded);
        const qint64 allowedMs =
            qint64(w->m_settings.commandLimitSeconds) * 1000 + moved * 1000 / kMinimumRate;
        if (w->m_commandClock.elapsed() > allowedMs) {
            w->m_overLimit = true;
            return 1;
        }
        return 0;
    }

    std::shared_ptr<std::atomic<quint64>> m_generation;
    InetSettings m_settings;
    /// "host:port" of the settings, as the accepted-certificates file names the server.
    QString m_hostPort;
    /// The accepted key pinned for the server, or empty.
    QByteArray m_pin;
    CURL *m_curl = nullptr;
    /// Holds the live control connection between commands.
    CURLM *m_multi = nullptr;
    bool m_loggedIn = false;
    /// The command runs again after the user accepted a certificate.
    bool m_retrying = false;
    bool m_encrypted = false;
    bool m_mlsd = false;
    /// The server's FEAT names UTF8: it takes path names as UTF-8 only. Assumed until a login
    /// says otherwise.
    bool m_utf8Names = true;
    /// The server's current folder as its last PWD reply gave it; "" before the first.
    QString m_cwd;
    QStringList m_replyLines;
    quint64 m_running = 0;
    /// Runs from the start of each command, for its overall limit.
    QElapsedTimer m_commandClock;
    /// The running command was stopped at its overall limit.
    bool m_overLimit = false;
    /// The running command moves a file (GET or PUT).
    bool m_moving = false;
    /// The running command's listing passed kListingCap.
    bool m_listingTooLarge = false;
    char m_error[CURL_ERROR_SIZE] = {};
};
