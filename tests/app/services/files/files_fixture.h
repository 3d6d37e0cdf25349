#pragma once

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include "app/engine/manual_clock.h"
#include "app/services/files/file_transfer_service.h"
#include "temp_home.h"
#include "tests/support/webrtc/fake_data_channel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace pv {
inline void PrintTo(TransferStatus s, std::ostream* os)
{
    *os << transferStatusName(s);
}
}  // namespace pv

namespace pv::test {

// The outcome of a task started without waiting for it (the tests drive the clock meanwhile).
template <typename T>
struct Outcome {
    bool done = false;
    std::optional<T> value;
    std::string error;
};

template <typename T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task)
{
    auto out = std::make_shared<Outcome<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<Outcome<T>> o) -> QCoro::Task<> {
        try {
            o->value.emplace(co_await std::move(t));
        } catch (const std::exception& e) {
            o->error = e.what();
        }
        o->done = true;
    }(std::move(task), out);
    return out;
}

// Bytes that differ from one file to the next and along each file.
inline QByteArray pattern(qsizetype size, std::uint32_t seed)
{
    QByteArray out(size, Qt::Uninitialized);
    std::uint32_t x = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = static_cast<char>(x);
    }
    return out;
}

inline void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size());
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One side of a session: its "files" channel, its cipher and its service. Everything it sends is
// kept in `sent` (encrypted, in order) when the fixture carries it over.
struct FilesSide {
    FilesSide(std::uint32_t direction, bool serving, Clock& clock, FileTransferOptions options)
        : channel(std::make_shared<FakeDataChannel>("files", true)), cipher(Bytes(32, 0x42), direction)
    {
        channel->setStateForTests(DataChannelState::open);
        service = std::make_unique<FileTransferService>(
            serving, channel, [this](ByteView f) { return cipher.decrypt(f); },
            [this](ByteView p) { return cipher.encrypt(p); }, [this](std::string e) { events.push_back(e); }, clock,
            options);
    }

    const FileTransfer& last() const { return service->transfers().back(); }

    std::shared_ptr<FakeDataChannel> channel;
    SessionCipher cipher;
    std::vector<std::string> events;
    std::vector<QByteArray> sent;
    std::unique_ptr<FileTransferService> service;
};

// A frame as sent, decrypted.
struct SentFrame {
    Bytes plaintext;
    std::optional<Json> json;  // a message
    std::optional<std::uint64_t> chunkOffset;
    std::size_t chunkSize = 0;
    std::size_t wireSize = 0;  // encrypted
};

// A controller (not serving) and a host (serving) whose channels the fixture links: settle() carries
// every message across, in order, until nothing moves. The clock is manual; HOME is temporary.
class FilesTest : public ::testing::Test {
protected:
    static constexpr std::uint64_t MiB = 1'048'576;

    explicit FilesTest(FileTransferOptions options = {})
        : controller(SessionCipher::controllerDirection, false, clock, options),
          host(SessionCipher::hostDirection, true, clock, options)
    {
    }

    void settle()
    {
        for (int idle = 0; idle < 3;) {
            QCoreApplication::processEvents();
            const bool moved = carry(controller, host, dropToHost) | carry(host, controller, dropToController);
            idle = moved ? 0 : idle + 1;
        }
    }

    // settle() until the condition holds (listings run on the thread pool); false after 5 s.
    bool settleUntil(const std::function<bool()>& done)
    {
        QElapsedTimer t;
        t.start();
        for (settle(); !done(); settle()) {
            if (t.elapsed() > 5000) return false;
            QThread::msleep(1);
        }
        return true;
    }

    // Delivers a message to `to` as if `from` had sent it.
    void inject(FilesSide& to, FilesSide& from, const FileMessage& message)
    {
        injectPlain(to, from, file_frames::encodeJson(encodeFileMessage(message)));
    }
    void injectPlain(FilesSide& to, FilesSide& from, const Bytes& plaintext)
    {
        const Bytes frame = from.cipher.encrypt(plaintext);
        to.channel->receiveForTests(QByteArray(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size())));
        settle();
    }

    std::vector<SentFrame> sentBy(FilesSide& side)
    {
        std::vector<SentFrame> out;
        for (const QByteArray& m : side.sent) {
            SentFrame f;
            f.wireSize = static_cast<std::size_t>(m.size());
            f.plaintext =
                side.cipher.decrypt(ByteView(reinterpret_cast<const std::uint8_t*>(m.constData()), f.wireSize));
            const auto frame = file_frames::decode(f.plaintext);
            if (const auto* json = std::get_if<Json>(&frame)) f.json = *json;
            if (const auto* chunk = std::get_if<file_frames::Chunk>(&frame)) {
                f.chunkOffset = chunk->offset;
                f.chunkSize = chunk->data.size();
            }
            out.push_back(std::move(f));
        }
        return out;
    }
    // The JSON messages a side sent with this tag.
    std::vector<Json> messagesSentBy(FilesSide& side, std::string_view tag)
    {
        std::vector<Json> out;
        for (auto& f : sentBy(side))
            if (f.json && (*f.json)["t"] == tag) out.push_back(*f.json);
        return out;
    }
    std::vector<SentFrame> chunksSentBy(FilesSide& side)
    {
        std::vector<SentFrame> out;
        for (auto& f : sentBy(side))
            if (f.chunkOffset) out.push_back(std::move(f));
        return out;
    }

    QString folder(const QString& name) const
    {
        const QString path = home.root() + "/" + name;
        QDir().mkpath(path);
        return path;
    }

    TempHome home;
    ManualClock clock;
    FilesSide controller;
    FilesSide host;
    bool dropToHost = false;
    bool dropToController = false;

private:
    static bool carry(FilesSide& from, FilesSide& to, bool drop)
    {
        auto messages = std::exchange(from.channel->sent, {});
        for (const QByteArray& m : messages) {
            from.sent.push_back(m);
            if (!drop) to.channel->receiveForTests(m);
        }
        return !messages.empty();
    }
};

}  // namespace pv::test
