#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

/// A real FTP server on 127.0.0.1 and a free port, run by /usr/bin/python3 with pyftpdlib for the
/// lifetime of the object. It stops when the object is destroyed, when the process that started
/// it ends (its standard input closes) or when Options::lifetimeSeconds have passed, whichever
/// comes first.
class FtpServer
{
public:
    struct Options
    {
        /// The folder the user sees as "/".
        QString root;
        QString user = QStringLiteral("tester");
        QString password = QStringLiteral("secret");
        /// A PEM file with certificate and key: the server offers AUTH TLS.
        QString certificate;
        /// With a certificate: refuse plain logins.
        bool requireTls = false;
        /// The listing of every folder is a fixed list of hostile names.
        bool hostile = false;
        /// The server knows no MLSD: listings come through LIST.
        bool noMlsd = false;
        /// Names are bytes: FEAT does not announce UTF8, and names that are not UTF-8 are
        /// stored and listed by their bytes.
        bool rawNames = false;
        /// A server of its own that logs anyone in and lists every folder (LIST only) either
        /// four bytes a second without end (Slow::Drip) or as a listing of about floodMiB MiB
        /// (Slow::Flood).
        enum class Slow { No, Drip, Flood };
        Slow slow = Slow::No;
        int floodMiB = 24;
        /// Accepts connections and never answers.
        bool silent = false;
        /// Moves a file's data no faster than this many bytes a second, each way (0: at once).
        int throttleBytesPerSecond = 0;
        /// Hangs up (data and control connection) once a transfer has moved this many bytes.
        qint64 hangUpAfterBytes = 0;
        /// The server stops by itself after this many seconds.
        int lifetimeSeconds = 300;
    };

    explicit FtpServer(Options options);
    ~FtpServer();
    FtpServer(const FtpServer &) = delete;
    FtpServer &operator=(const FtpServer &) = delete;

    /// Starts the server and waits for its port; false (with a message in error()) on failure.
    bool start();
    quint16 port() const { return m_port; }
    QString error() const { return m_error; }

    /// Writes a self-signed certificate for 127.0.0.1 with its key into path (PEM).
    static bool makeCertificate(const QString &path);

private:
    Options m_options;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
