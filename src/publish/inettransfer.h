#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <QByteArray>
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

/// The FTP transfer component: one logged-in control connection (kept alive between commands)
/// served by a worker thread. Commands run in the order they were started; their progress
/// arrives as StateChanged notifications through the caller's event loop:
/// 1 looking up, 2 found, 3 connecting, 4 connected, 9 disconnecting, 10 disconnected,
/// 11 error (ResponseCode/ResponseInfo tell which), 12 reply complete (GetChunk reads its data).
/// idle() follows whenever the last started command has been reported.
class InetTransfer : public QObject
{
    Q_OBJECT
public:
    /// Asked once for a certificate no authority vouches for, on the caller's thread: true
    /// accepts the fingerprint (SHA-256 of the certificate) and remembers it for the host.
    /// previous is the fingerprint accepted for the host before when the server now shows
    /// another certificate (a renewed one), else "".
    using CertificateQuestion = std::function<
        bool(const QString &host, const QString &fingerprint, const QString &previous)>;

    explicit InetTransfer(QObject *parent = nullptr);
    ~InetTransfer() override;

    /// Settings for the next connection; takes effect at the next login.
    void setSettings(const InetSettings &settings);
    void setCertificateQuestion(CertificateQuestion question);

    /// Starts op after the commands already started; returns at once.
    void Execute(const InetOperation &op);
    /// True from Execute until the last started command has been reported.
    bool StillExecuting() const { return m_pending > 0; }
    /// Abandons the commands not yet run and stops the running one.
    void Cancel();

    /// The next part of the last reply's data, at most size characters; "" when no more.
    QString GetChunk(int size);
    /// The server's reply code (or the transfer library's code) of the last error.
    long ResponseCode() const { return m_responseCode; }
    /// The text of the last error.
    QString ResponseInfo() const { return m_responseInfo; }
    /// Whether the control connection of the last command was encrypted.
    bool encrypted() const { return m_encrypted; }
    /// Whether the server takes path names as UTF-8 only (its FEAT reply names UTF8, or no login
    /// told otherwise yet): a name whose bytes are not UTF-8 cannot be given to it unchanged.
    bool namesAreUtf8() const { return m_utf8Names; }

Q_SIGNALS:
    void StateChanged(int state);
    void idle();

private:
    friend class InetWorker;
    void onReport(quint64 generation,
                  int state,
                  long code,
                  const QString &info,
                  const QByteArray &data,
                  bool encrypted,
                  bool utf8Names,
                  bool final);
    void deliver(int state, long code, const QString &info, const QByteArray &data, bool encrypted);
    bool askCertificate(const QString &host, const QString &fingerprint, const QString &previous);

    QThread m_thread;
    InetWorker *m_worker = nullptr;
    std::shared_ptr<std::atomic<quint64>> m_generation;
    CertificateQuestion m_question;
    int m_pending = 0;
    long m_responseCode = 0;
    QString m_responseInfo;
    QString m_reply;
    qsizetype m_replyRead = 0;
    bool m_encrypted = false;
    bool m_utf8Names = true;
};
