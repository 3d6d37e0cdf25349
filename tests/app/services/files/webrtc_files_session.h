#pragma once

#include <QCryptographicHash>
#include <QFile>

#include "app/services/crypto/crypto_service.h"
#include "app/services/files/file_transfer_service.h"
#include "tests/app/services/webrtc/peer_pair.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace pv::test {

// A controller and a host file-transfer service over a real "files" data channel between two
// webrtcbin peers on loopback, each side with its own session cipher derived the way a session
// derives it. A "control" channel is opened too, for measuring how the file data delays it.
// Used by the integration tests and the benchmark; run inside a private network namespace.
struct WebRtcFilesSession {
    explicit WebRtcFilesSession(FileTransferOptions options = {}) : options_(options)
    {
        const CryptoService crypto;
        const DeviceKeyPair controllerKey = crypto.generateDeviceKeyPair();
        const DeviceKeyPair hostKey = crypto.generateDeviceKeyPair();
        const Bytes nonce = crypto.randomNonce();
        controllerCipher.emplace(
            crypto.deriveSessionCipher(true, controllerKey, "123456782", "987654324", hostKey.publicKey, nonce));
        hostCipher.emplace(
            crypto.deriveSessionCipher(false, hostKey, "987654324", "123456782", controllerKey.publicKey, nonce));
    }

    // Negotiates, waits for both channels to open on both sides, then starts both services.
    bool connect()
    {
        controllerControl = pair.controller->createDataChannel("control", DataChannelInit{true, {}});
        controllerFiles = pair.controller->createDataChannel("files", DataChannelInit{true, {}});
        if (!pair.negotiateAndConnect()) return false;
        const bool open = waitUntil([&] {
            for (auto& ch : pair.hostChannels) hostChannels[ch->label()] = ch;
            return hostChannels.size() == 2 && controllerFiles->state() == DataChannelState::open &&
                   controllerControl->state() == DataChannelState::open &&
                   hostChannels["files"]->state() == DataChannelState::open;
        });
        if (open) startServices();
        return open;
    }

    // New services on the same channels (the old ones are disposed first).
    void startServices()
    {
        controller.reset();
        host.reset();
        controller = std::make_unique<FileTransferService>(
            false, controllerFiles, [this](ByteView f) { return controllerCipher->decrypt(f); },
            [this](ByteView p) { return controllerCipher->encrypt(p); }, [](std::string) {}, Clock::system(), options_);
        host = std::make_unique<FileTransferService>(
            true, hostChannels["files"], [this](ByteView f) { return hostCipher->decrypt(f); },
            [this](ByteView p) { return hostCipher->encrypt(p); }, [](std::string) {}, Clock::system(), options_);
    }
    void setOptions(FileTransferOptions options)
    {
        options_ = options;
        startServices();
    }

    static const FileTransfer* find(const FileTransferService& s, const std::string& id)
    {
        for (const auto& t : s.transfers())
            if (t.id == id) return &t;
        return nullptr;
    }

    PeerPair pair;
    std::optional<SessionCipher> controllerCipher, hostCipher;
    std::shared_ptr<DataChannel> controllerControl, controllerFiles;
    std::map<std::string, std::shared_ptr<DataChannel>> hostChannels;
    std::unique_ptr<FileTransferService> controller, host;

private:
    FileTransferOptions options_;
};

inline QByteArray sha256Of(const QString& path)
{
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f)) return {};
    return hash.result();
}

// Writes `size` bytes that differ along the file, a megabyte at a time.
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
