#pragma once

#include <sys/mount.h>

#include <QByteArray>
#include <QFile>
#include <QString>

/// A folder of a file system bound onto another folder (root only), undone when it goes.
class BindMount
{
public:
    BindMount(const QString &from, const QString &onto)
        : m_onto(QFile::encodeName(onto))
    {
        m_mounted = ::mount(QFile::encodeName(from).constData(),
                            m_onto.constData(),
                            nullptr,
                            MS_BIND,
                            nullptr)
            == 0;
    }
    ~BindMount()
    {
        if (m_mounted) {
            ::umount2(m_onto.constData(), MNT_DETACH);
        }
    }
    BindMount(const BindMount &) = delete;
    BindMount &operator=(const BindMount &) = delete;
    bool isMounted() const { return m_mounted; }

private:
    QByteArray m_onto;
    bool m_mounted = false;
};
