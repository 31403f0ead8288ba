#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>
#include <QtGlobal>

#include "filename.h"

/// The file system bytes of a name (FileName::toBytes), or nothing when they would not give the
/// very name back (a lone surrogate that no file name decodes to): names compared as these
/// bytes are equal exactly when their texts are.
inline std::optional<QByteArray> exactFileNameBytes(QStringView name)
{
    QByteArray bytes = FileName::toBytes(name);
    // Bytes below 0x80 stand for themselves; only the others can be an inexact encoding.
    const bool plain =
        bytes.size() == name.size() && std::all_of(bytes.cbegin(), bytes.cend(), [](char c) {
            return static_cast<unsigned char>(c) < 0x80;
        });
    if (!plain && FileName::fromBytes(bytes) != name) {
        return std::nullopt;
    }
    return bytes;
}

/// Short byte strings (file names) kept one after the other in blocks of a fixed size, each
/// found again by the number add() gave it. A name costs its bytes and one or three bytes of
/// length, whatever the count: no string object per name, and a growing pool never copies what
/// it holds (a block once filled stays where it is).
class NamePool
{
public:
    using Handle = quint32;

    NamePool() = default;
    NamePool(const NamePool &other)
        : m_used(other.m_used)
    {
        m_blocks.reserve(other.m_blocks.size());
        for (const std::unique_ptr<char[]> &block : other.m_blocks) {
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
            // Only the last block may be partly used.
            const qsizetype used = block == other.m_blocks.back() ? other.m_used : kBlockSize;
            std::memcpy(m_blocks.back().get(), block.get(), static_cast<size_t>(used));
        }
    }
    NamePool(NamePool &&) noexcept = default;
    NamePool &operator=(const NamePool &other)
    {
        if (this != &other) {
            NamePool copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    NamePool &operator=(NamePool &&) noexcept = default;

    /// The longest name a pool takes, in bytes.
    static constexpr qsizetype kMaxLength = 4096;

    /// Keeps bytes and returns their handle; nothing when they are longer than kMaxLength or
    /// the pool has reached its size limit (4 GiB).
    std::optional<Handle> add(QByteArrayView bytes)
    {
        const qsizetype length = bytes.size();
        if (length > kMaxLength) {
            return std::nullopt;
        }
        const qsizetype need = (length < kLongLength ? 1 : 3) + length;
        if (m_blocks.empty() || m_used + need > kBlockSize) {
            if (m_blocks.size() >= kMaxBlocks) {
                return std::nullopt;
            }
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
            m_used = 0;
        }
        const Handle handle = static_cast<Handle>((m_blocks.size() - 1) * kBlockSize + m_used);
        char *at = m_blocks.back().get() + m_used;
        if (length < kLongLength) {
            *at++ = static_cast<char>(length);
        } else {
            *at++ = static_cast<char>(kLongLength);
            *at++ = static_cast<char>(length & 0xFF);
            *at++ = static_cast<char>(length >> 8);
        }
        if (length > 0) {
            std::memcpy(at, bytes.data(), static_cast<size_t>(length));
        }
        m_used += need;
        return handle;
    }

    /// The bytes kept under handle (valid until clear()).
    QByteArrayView at(Handle handle) const
    {
        const auto *p = reinterpret_cast<const unsigned char *>(m_blocks[handle / kBlockSize].get()
                                                                + handle % kBlockSize);
        qsizetype length = p[0];
        if (length < kLongLength) {
            return QByteArrayView(p + 1, length);
        }
        length = qsizetype(p[1]) | (qsizetype(p[2]) << 8);
        return QByteArrayView(p + 3, length);
    }

    void clear()
    {
        m_blocks.clear();
        m_used = 0;
    }

private:
    static constexpr qsizetype kBlockSize = 32 * 1024;
    static constexpr qsizetype kMaxBlocks = (qsizetype(1) << 32) / kBlockSize;
    /// Lengths from this up are written in the two bytes that follow.
    static constexpr qsizetype kLongLength = 255;
    static_assert(kMaxLength + 3 <= kBlockSize && kMaxLength <= 0xFFFF);

    std::vector<std::unique_ptr<char[]>> m_blocks;
    qsizetype m_used = 0;
};
