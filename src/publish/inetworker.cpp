#include "inetworker.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <QUrl>

#include "filename.h"
#include "ftplisting.h"
#include "knowncertificates.h"

namespace {

struct CurlGlobal
{
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

void ensureCurlGlobal()
{
    static CurlGlobal once;
}

// The peer certificate of the handshake running on this thread, kept even when verification
// fails so the user can be shown its fingerprint.
thread_local QByteArray t_peerCertificate;
thread_local QByteArray t_peerKey;

int keepPeerCertificate(int preverifyOk, X509_STORE_CTX *store)
{
    if (X509_STORE_CTX_get_error_depth(store) == 0) {
        if (X509 *cert = X509_STORE_CTX_get_current_cert(store)) {
            unsigned char *der = nullptr;
            int size = i2d_X509(cert, &der);
            if (size > 0) {
                t_peerCertificate = QByteArray(reinterpret_cast<char *>(der), size);
                OPENSSL_free(der);
            }
            der = nullptr;
            size = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert), &der);
            if (size > 0) {
                t_peerKey = QByteArray(reinterpret_cast<char *>(der), size);
                OPENSSL_free(der);
            }
        }
    }
    return preverifyOk;
}

CURLcode adjustSslContext(CURL *, void *context, void *)
{
    auto *ctx = static_cast<SSL_CTX *>(context);
    SSL_CTX_set_verify(ctx, SSL_CTX_get_verify_mode(ctx), keepPeerCertificate);
    return CURLE_OK;
}

bool connectionLost(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_LOGIN_DENIED:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_ABORTED_BY_CALLBACK:
        return true;
    default:
        return false;
    }
}

/// The connection broke off under a transfer (the server hung up, the network went).
bool brokenOff(CURLcode code)
{
    return code == CURLE_PARTIAL_FILE || code == CURLE_GOT_NOTHING || code == CURLE_SEND_ERROR
        || code == CURLE_RECV_ERROR;
}

} // namespace

int InetWorker::onTrace(CURL *, curl_infotype type, char *data, size_t size, void *)
{
    const char *prefix = type == CURLINFO_TEXT ? "* "
        : type == CURLINFO_HEADER_IN           ? "< "
        : type == CURLINFO_HEADER_OUT          ? "> "
                                               : nullptr;
    if (!prefix) {
        return 0; // the data itself is not traced
    }
    for (QByteArray line : QByteArray(data, qsizetype(size)).split('\n')) {
        line = line.trimmed();
        if (line.isEmpty()) {
            continue;
        }
        if (type == CURLINFO_HEADER_OUT && line.left(5).toUpper() == "PASS ") {
            line = "PASS ********";
        }
        qInfo("%s%s", prefix, line.constData());
    }
    return 0;
}

InetWorker::InetWorker(std::shared_ptr<std::atomic<quint64>> generation)
    : m_generation(std::move(generation))
{
    ensureCurlGlobal();
}

void InetWorker::readPin()
{
    m_pin =
        KnownCertificates::rememberedPin(m_settings.knownCertificatesPath, m_hostPort).toLatin1();
}

QByteArray InetWorker::url(const QString &folder, const QString &name) const
{
    QString host = m_settings.host.trimmed();
    if (host.contains(QLatin1Char(':'))) {
        host = QLatin1Char('[') + host + QLatin1Char(']');
    }
    const QByteArray ace = host.startsWith(QLatin1Char('[')) ? host.toUtf8() : QUrl::toAce(host);
    QByteArray u = "ftp://" + ace + ':' + QByteArray::number(m_settings.port) + '/';
    if (!folder.isEmpty()) {
        // "%2F" makes the folder absolute; each part is escaped so blanks, "#" and ";" are names.
        // Names go by their bytes, so one that is not UTF-8 reaches the server unchanged.
        const QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (folder.startsWith(QLatin1Char('/'))) {
            u += parts.isEmpty() ? QByteArray("%2F/") : QByteArray("%2F");
        }
        for (const QString &part : parts) {
            u += FileName::toBytes(part).toPercentEncoding() + '/';
        }
    }
    return u + FileName::toBytes(name).toPercentEncoding();
}

CURLcode InetWorker::performOnMulti(CURL *h)
{
    // The transfer is driven here with short waits instead of curl_easy_perform: the library's
    // own wait can sleep a whole second while a passive data connection is being set up, which
    // would cost a second on many files of a batch.
    if (!m_multi) {
        m_multi = curl_multi_init();
    }
    curl_multi_add_handle(m_multi, h);
    int running = 1;
    while (running > 0) {
        if (curl_multi_perform(m_multi, &running) != CURLM_OK) {
            break;
        }
        if (running > 0) {
            curl_multi_poll(m_multi, nullptr, 0, 10, nullptr);
        }
    }
    CURLcode code = CURLE_RECV_ERROR;
    int queued = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == h) {
            code = message->data.result;
        }
    }
    curl_multi_remove_handle(m_multi, h);
    return code;
}

InetWorker::Outcome InetWorker::perform(quint64 generation,
                                        const QByteArray &address,
                                        const std::function<void(CURL *)> &setup)
{
    Outcome outcome;
    if (!m_curl) {
        m_curl = curl_easy_init();
        m_loggedIn = false;
    }
    const bool fresh = !m_loggedIn;
    CURL *h = m_curl;
    curl_easy_reset(h); // options only: the live connection stays
    m_replyLines.clear();
    m_error[0] = 0;
    m_running = generation;
    m_overLimit = false;
    m_listingTooLarge = false;
    m_commandClock.start();
    const QByteArray user = m_settings.user.toUtf8();
    const QByteArray password = m_settings.password.toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, address.constData());
    curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    const bool trace = qEnvironmentVariableIsSet("GLIMMERBOOK_FTP_TRACE");
    curl_easy_setopt(h, CURLOPT_VERBOSE, long(trace));
    if (trace) {
        curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &InetWorker::onTrace);
    }
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_error);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(m_settings.timeoutSeconds));
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(m_settings.timeoutSeconds));
    curl_easy_setopt(h, CURLOPT_ACCEPTTIMEOUT_MS, long(m_settings.timeoutSeconds) * 1000);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(m_settings.timeoutSeconds));
    curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &InetWorker::onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &InetWorker::onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &InetWorker::onData);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &outcome);
    // Encrypted whenever the server offers it; required when the profile says so.
    curl_easy_setopt(h,
                     CURLOPT_USE_SSL,
                     long(m_settings.requireEncryption ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &adjustSslContext);
    if (!m_pin.isEmpty()) {
        // A certificate the user accepted: its key is pinned instead of a trust-store check.
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
        curl_easy_setopt(h, CURLOPT_PINNEDPUBLICKEY, m_pin.constData());
    }
    struct curl_slist *quote = nullptr;
    if (!m_loggedIn) {
        // A server without FEAT is fine: "*" lets the command fail without failing the request.
        quote = curl_slist_append(quote, "*FEAT");
        curl_easy_setopt(h, CURLOPT_QUOTE, quote);
    }
    setup(h);
    t_peerCertificate.clear();
    t_peerKey.clear();
    outcome.code = performOnMulti(h);
    m_listingTooLarge = outcome.overflowed;
    curl_slist_free_all(quote);
    if (fresh) {
        m_mlsd = false;
        m_encrypted = false;
        m_utf8Names = false;
        for (const QString &line : std::as_const(m_replyLines)) {
            m_mlsd = m_mlsd || line.startsWith(QLatin1String("MLST"), Qt::CaseInsensitive);
            m_utf8Names =
                m_utf8Names || line.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0;
            m_encrypted = m_encrypted || line.startsWith(QLatin1String("234"));
        }
    }
    return outcome;
}

void InetWorker::fail(quint64 generation, CURLcode code)
{
    long server = 0;
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &server);
    QString info;
    if (m_overLimit) {
        info = QStringLiteral("The server took longer than %1 seconds over this command; it was "
                              "stopped")
                   .arg(m_settings.commandLimitSeconds);
        code = CURLE_OPERATION_TIMEDOUT;
        server = long(code);
    } else if (m_listingTooLarge) {
        info = QStringLiteral("The folder's listing is larger than %1 MiB; it was not read")
                   .arg(kListingCap / (1024 * 1024));
        code = CURLE_OPERATION_TIMEDOUT; // the half-read connection is not used again
        server = long(CURLE_WRITE_ERROR);
    } else if (code == CURLE_USE_SSL_FAILED) {
        // The server answered AUTH with a refusal: say what that means, not its raw reply.
        info = QStringLiteral("The server offers no encryption, and this site requires an "
                              "encrypted session");
        server = long(code);
    } else if (m_moving && brokenOff(code)) {
        // The library's words for it ("response reading failed") tell the user nothing.
        info = QStringLiteral("The server closed the connection before the whole file was moved");
        server = long(code);
    } else if (server >= 400 && !m_replyLines.isEmpty()) {
        info = m_replyLines.last().mid(4);
    } else {
        info = QString::fromUtf8(m_error[0] ? m_error : curl_easy_strerror(code));
        server = long(code);
    }
    if (connectionLost(code)) {
        closeHandle();
    } else {
        m_loggedIn = true; // the login worked; a later step of the command failed
    }
    if (current(generation)) {
        post(generation, 11, server, info, {}, m_encrypted);
    }
}

void InetWorker::execute(quint64 generation, const InetOperation &op)
{
    using Kind = InetOperation::Kind;
    if (!current(generation)) {
        return;
    }
    if (op.kind == Kind::Close || op.kind == Kind::Quit) {
        if (m_curl) {
            post(generation, 9, 0, {}, {}, m_encrypted);
            closeHandle();
            m_cwd.clear();
            post(generation, 10, 0, {}, {}, m_encrypted);
        }
        return;
    }
    const bool connecting = !m_loggedIn;
    if (connecting && !m_retrying) {
        post(generation, 1, 0, {}, {}, false);
        post(generation, 2, 0, {}, {}, false);
        post(generation, 3, 0, {}, {}, false);
    }
    QString target = m_cwd;
    if (op.kind == Kind::Cd && !op.first.isEmpty()) {
        target = op.first.startsWith(QLatin1Char('/'))
            ? op.first
            : (m_cwd.endsWith(QLatin1Char('/')) ? m_cwd : m_cwd + QLatin1Char('/')) + op.first;
    } else if (op.kind == Kind::CdUp) {
        target = m_cwd.isEmpty() ? QStringLiteral("..") : m_cwd.section(QLatin1Char('/'), 0, -2);
        if (m_cwd.startsWith(QLatin1Char('/')) && target.isEmpty()) {
            target = QStringLiteral("/");
        }
    }

    Outcome outcome;
    QFile file;
    m_moving = op.kind == Kind::Get || op.kind == Kind::Put;
    struct curl_slist *pwdAfter = nullptr;
    struct curl_slist *renameAfter = nullptr;
    // An upload that failed under its own name: removed when the connection still stands.
    QByteArray partialName;
    switch (op.kind) {
    case Kind::Pwd:
    case Kind::Cd:
    case Kind::CdUp:
        pwdAfter = curl_slist_append(pwdAfter, "PWD");
        outcome = perform(generation, url(target), [pwdAfter](CURL *h) {
            curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
            curl_easy_setopt(h, CURLOPT_POSTQUOTE, pwdAfter);
        });
        break;
    case Kind::Dir:
        outcome = perform(generation, url(target), [this](CURL *h) {
            if (m_mlsd) {
                curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "MLSD");
            }
        });
        break;
    case Kind::Get:
        // Opened by its bytes (a remote name that is not UTF-8 keeps them), owner-only, never
        // through a link.
        if (const int fd = ::open(FileName::toBytes(op.second).constData(),
                                  O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                                  0600);
            fd < 0 || !file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            const QString why = QString::fromLocal8Bit(strerror(errno));
            if (fd >= 0) {
                ::close(fd);
            }
            if (current(generation)) {
                post(generation, 11, 75, why, {}, m_encrypted);
            }
            return;
        }
        outcome = perform(generation, url(target, op.first), [&file](CURL *h) {
            curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &InetWorker::onFileData);
            curl_easy_setopt(h, CURLOPT_WRITEDATA, &file);
        });
        file.close();
        if (outcome.code != CURLE_OK) {
            (void)FileName::remove(op.second); // a failed download leaves no temporary file
        }
        break;
    case Kind::Put: {
        // The name goes on the control connection in the rename commands: a plain name only.
        if (!FileName::isPlainName(op.second)) {
            if (current(generation)) {
                post(generation,
                     11,
                     long(CURLE_URL_MALFORMAT),
                     QStringLiteral("Not a plain file name"),
                     {},
                     m_encrypted);
            }
            return;
        }
        if (const Result<void> opened = FileName::open(file, op.first); !opened.ok()) {
            if (current(generation)) {
                post(generation, 11, 53, opened.failure().description, {}, m_encrypted);
            }
            return;
        }
        // Sent under a name of its own and renamed once the server has all of it: a transfer
        // that breaks off never leaves half a file under the real name.
        const QByteArray remote = FileName::toBytes(op.second);
        const QByteArray partial = remote + kPartialSuffix;
        renameAfter = curl_slist_append(renameAfter, ("RNFR " + partial).constData());
        renameAfter = curl_slist_append(renameAfter, ("RNTO " + remote).constData());
        outcome =
            perform(generation,
                    url(target, FileName::fromBytes(partial)),
                    [&file, renameAfter](CURL *h) {
                        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
                        curl_easy_setopt(h, CURLOPT_READFUNCTION, &InetWorker::onFileRead);
                        curl_easy_setopt(h, CURLOPT_READDATA, &file);
                        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
                        curl_easy_setopt(h, CURLOPT_POSTQUOTE, renameAfter);
                    });
        if (outcome.code != CURLE_OK) {
            partialName = partial;
        }
        break;
    }
    case Kind::Close:
    case Kind::Quit:
        break;
    }
    curl_slist_free_all(pwdAfter);
    curl_slist_free_all(renameAfter);

    const bool unknown = outcome.code == CURLE_PEER_FAILED_VERIFICATION;
    const bool renewed = outcome.code == CURLE_SSL_PINNEDPUBKEYNOTMATCH;
    if ((unknown || renewed) && !m_retrying && !t_peerKey.isEmpty()
        && !m_settings.knownCertificatesPath.isEmpty()) {
        // An unknown certificate, or another one than the server showed when the user accepted
        // it (renewed): the password was not sent. Ask the user once, showing both fingerprints
        // for a renewed one; an accepted certificate is remembered by its key (replacing the
        // earlier one) and the command runs again pinned to it.
        const QString fingerprint = KnownCertificates::fingerprintOf(t_peerCertificate);
        const QString pin = KnownCertificates::pinOf(t_peerKey);
        const QString previous = renewed
            ? KnownCertificates::rememberedFingerprint(m_settings.knownCertificatesPath, m_hostPort)
            : QString();
        const bool accepted = m_question && m_question(m_hostPort, fingerprint, previous);
        if (accepted) {
            (void)KnownCertificates::remember(m_settings.knownCertificatesPath,
                                              m_hostPort,
                                              pin,
                                              fingerprint);
            readPin();
            closeHandle();
            m_retrying = true;
            execute(generation, op);
            m_retrying = false;
            return;
        }
    }

    if (outcome.code != CURLE_OK) {
        fail(generation, outcome.code);
        if (!partialName.isEmpty() && m_curl && current(generation)) {
            struct curl_slist *remove =
                curl_slist_append(nullptr, ("*DELE " + partialName).constData());
            (void)perform(generation, url(target), [remove](CURL *h) {
                curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
                curl_easy_setopt(h, CURLOPT_QUOTE, remove);
            });
            curl_slist_free_all(remove);
        }
        return;
    }
    m_loggedIn = true;
    if (connecting && current(generation)) {
        post(generation, 4, 0, {}, {}, m_encrypted);
    }
    QByteArray reply;
    if (op.kind == Kind::Pwd || op.kind == Kind::Cd || op.kind == Kind::CdUp) {
        for (const QString &line : std::as_const(m_replyLines)) {
            if (line.startsWith(QLatin1String("257"))) {
                m_cwd = pathOf257(line);
            }
        }
        if (op.kind == Kind::Pwd) {
            reply = m_cwd.toUtf8();
        }
    } else if (op.kind == Kind::Dir) {
        reply = FileName::toBytes(m_mlsd ? renderMlsdListing(outcome.data)
                                         : renderListListing(outcome.data));
    }
    if (current(generation)) {
        post(generation, 12, 0, {}, reply, m_encrypted);
    }
}
