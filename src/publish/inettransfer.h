#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

/// How a session reaches its server.
struct InetSettings
{
    QString host;
    quint16 port = 21;
    QString user;
    QString password;
    /// Connect and reply time-out: a server that stops answering ends the command with an error.
    int timeoutSeconds = 20;
    /// Every command's overall limit: a command still running after this many seconds, plus
    /// one second for each InetWorker::kMinimumRate bytes it moved, is stopped (a server that
    /// sends a byte now and then never holds the session for ever).
    int commandLimitSeconds = 60;
    /// Refuse to log in unless the control connection can be encrypted (AUTH TLS).
    bool requireEncryption = false;
    /// Owner-only file of self-signed certificates the user accepted, one host per line.
    QString knownCertificatesPath;
};

/// One command of a session.
struct InetOperation
{
    enum class Kind { Pwd, Cd, CdUp, Dir, Get, Put, Close, Quit };
    Kind kind = Kind::Pwd;
    /// Cd: the folder; Get: the remote name; Put: the local path.
    QString first;
    /// Get: the local path; Put: the remote name.
    QString second;

    /// The command as the session's texts show it ("CD pics", "GET a.jpg /tmp/Gb44_a.jpg").
    QString text() const;
};

class InetWorker;

/// One notification of a command, as the session's texts know them:
/// 1 looking up, 2 found, 3 connecting, 4 connected, 9 disconnecting, 10 disconnected,
/// 11 error (code and info tell which), 12 reply complete (data holds the reply's data).
struct InetStep
{
    int state = 0;
    long code = 0;
    QString info;
    QByteArray data;
    /// Whether the control connection was encrypted at this step.
    bool encrypted = false;
};

/// What one command reported, in order.
struct InetReply
{
    QList<InetStep> steps;
    /// Whether the server takes path names as UTF-8 only (see InetTransfer::namesAreUtf8).
    bool utf8Names = true;

    /// The command's error step, or nullptr when it ended without one.
    const InetStep *error() const;
};

/// The FTP transfer component: one logged-in control connection (kept alive between commands)
/// served by a worker thread of its own, which keeps the connection and its encryption on one
/// thread from command to command. A command is handed to that thread and waited for by the
/// thread that asked (a job's worker, never the window thread), which may stop it meanwhile.
class InetTransfer : public QObject
{
    Q_OBJECT
public:
    /// Asked once for a certificate no authority vouches for, on the transfer's thread while
    /// the caller waits: true accepts the fingerprint (SHA-256 of the certificate) and
    /// remembers it for the host. previous is the fingerprint accepted for the host before when
    /// the server now shows another certificate (a renewed one), else "".
    using CertificateQuestion = std::function<
        bool(const QString &host, const QString &fingerprint, const QString &previous)>;

    /// Hears of a command's notification as it comes, on the transfer's thread while the caller
    /// waits.
    using StepHeard = std::function<void(const InetStep &step)>;

    explicit InetTransfer(QObject *parent = nullptr);
    ~InetTransfer() override;

    /// Settings for the next connection; takes effect at the next login. Any thread.
    void setSettings(const InetSettings &settings);

    /// Runs op after the commands already handed over and waits for its end. stop is read
    /// every few milliseconds meanwhile: once it says true the command is stopped at its next
    /// step, and its steps from then on are not reported. question answers a certificate that
    /// needs the user (none refuses it); step hears of each notification as it comes. Never
    /// called on the transfer's own thread.
    InetReply perform(const InetOperation &op,
                      const std::function<bool()> &stop = {},
                      const CertificateQuestion &question = {},
                      const StepHeard &step = {});
    /// True while a command runs.
    bool StillExecuting() const { return m_running.load() > 0; }
    /// Stops the running command and abandons those not yet run. Any thread.
    void Cancel();

    /// Whether the server takes path names as UTF-8 only (its FEAT reply names UTF8, or no login
    /// told otherwise yet): a name whose bytes are not UTF-8 cannot be given to it unchanged.
    bool namesAreUtf8() const { return m_utf8Names.load(); }

private:
    QThread m_thread;
    InetWorker *m_worker = nullptr;
    std::shared_ptr<std::atomic<quint64>> m_generation;
    std::atomic<int> m_running{0};
    std::atomic<bool> m_utf8Names{true};
};
