#pragma once

#include "app/services/crypto/crypto_service.h"
#include "app/services/files/file_transfer_service.h"
#include "tests/app/services/files/sample_files.h"
#include "tests/app/services/webrtc/peer_pair.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace pv::test {

// A controller and a host file-transfer service over a real "files" data channel between two
// webrtcbin peers on loopback, each side with its own session cipher derived the way a session
// derives it. A "control" channel is opened too, for measuring how the file data delays it; the two
// carry the session's priorities (control high, files very low) unless `prioritised` is false.
// Used by the integration tests and the benchmark; run inside a private network namespace.
struct WebRtcFilesSession {
    explicit WebRtcFilesSession(FileTransferOptions options = {}, bool prioritised = true)
        : options_(options), prioritised_(prioritised)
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
        using P = DataChannelPriority;
        controllerControl =
            pair.controller->createDataChannel("control", DataChannelInit{true, {}, prioritised_ ? P::high : P::low});
        controllerFiles =
            pair.controller->createDataChannel("files", DataChannelInit{true, {}, prioritised_ ? P::veryLow : P::low});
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
    bool prioritised_;
};

}  // namespace pv::test
