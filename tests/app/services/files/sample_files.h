#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdint>

namespace pv::test {

// The file's SHA-256, read a block at a time; empty when it cannot be read.
inline QByteArray sha256Of(const QString& path)
{
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f)) return {};
    return hash.result();
}

// Writes `size` bytes that differ along the file (xorshift), a megabyte at a time.
inline bool writePatternFile(const QString& path, qint64 size, std::uint32_t seed)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    std::uint64_t x = seed * 0x9e3779b97f4a7c15ull + 1;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 done = 0; done < size;) {
        auto* words = reinterpret_cast<std::uint64_t*>(block.data());
        for (std::size_t i = 0; i < block.size() / sizeof(std::uint64_t); ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            words[i] = x;
        }
        const qint64 n = std::min<qint64>(block.size(), size - done);
        if (f.write(block.constData(), n) != n) return false;
        done += n;
    }
    return true;
}

}  // namespace pv::test
