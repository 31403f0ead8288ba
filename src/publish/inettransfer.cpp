#include "inettransfer.h"

#include <QMetaObject>

#include "filename.h"
#include "inetworker.h"

QString InetOperation::text() const
{
    switch (kind) {
    case Kind::Pwd:
        return QStringLiteral("PWD");
    case Kind::Cd:
        return QStringLiteral("CD ") + first;
    case Kind::CdUp:
        return QStringLiteral("CDUP");
    case Kind::Dir:
        return QStringLiteral("DIR");
    case Kind::Get:
        return QStringLiteral("GET ") + first + QLatin1Char(' ') + second;
    case Kind::Put:
        return QStringLiteral("PUT ") + first + QLatin1Char(' ') + second;
    case Kind::Close:
        return QStringLiteral("CLOSE");
    case Kind::Quit:
        return QStringLiteral("QUIT");
    }
    return {};
}

InetTransfer::InetTransfer(QObject *parent)
    : QObject(parent)
    , m_generation(std::make_shared<std::atomic<quint64>>(1))
{
    m_worker = new InetWorker(this, m_generation);
    m_worker->moveToThread(&m_thread);
    connect(m_worker, &InetWorker::report, this, &InetTransfer::onReport, Qt::QueuedConnection);

    m_thread.start();
}

InetTransfer::~InetTransfer()
{
    ++*m_generation; // stops a running transfer at its next progress call
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

void InetTransfer::setSettings(const InetSettings &settings)
{
    QMetaObject::invokeMethod(
        m_worker,
        [w = m_worker, settings] {
            w->setSettings(settings);
        },
        Qt::QueuedConnection);
}

void InetTransfer::setCertificateQuestion(CertificateQuestion question)
{
    m_question = std::move(question);
}

void InetTransfer::Execute(const InetOperation &op)
{
    ++m_pending;
    const quint64 generation = *m_generation;
    QMetaObject::invokeMethod(
        m_worker,
        [w = m_worker, generation, op] {
            w->run(generation, op);
        },
        Qt::QueuedConnection);
}

void InetTransfer::Cancel()
{
    ++*m_generation;
}

QString InetTransfer::GetChunk(int size)
{
    const QString chunk = m_reply.mid(m_replyRead, size);
    m_replyRead += chunk.size();
    return chunk;
}

void InetTransfer::onReport(quint64 generation,
                            int state,
                            long code,
                            const QString &info,
                            const QByteArray &data,
                            bool encrypted,
                            bool utf8Names,
                            bool final)
{
    if (final && m_pending > 0) {
        --m_pending;
    }
    if (generation == *m_generation) {
        m_utf8Names = utf8Names;
    }
    if (generation == *m_generation && state != 0) {
        deliver(state, code, info, data, encrypted);
    }
    if (final && m_pending == 0) {
        Q_EMIT idle();
    }
}

void InetTransfer::deliver(int state,
                           long code,
                           const QString &info,
                           const QByteArray &data,
                           bool encrypted)
{
    m_encrypted = encrypted;
    if (state == 11) {
        m_responseCode = code;
        m_responseInfo = info;
    } else if (state == 12) {
        m_reply = FileName::fromBytes(data); // names that are not UTF-8 keep their bytes
        m_replyRead = 0;
    }
    Q_EMIT StateChanged(state);
}

bool InetTransfer::askCertificate(const QString &host,
                                  const QString &fingerprint,
                                  const QString &previous)
{
    return m_question ? m_question(host, fingerprint, previous) : false;
}
