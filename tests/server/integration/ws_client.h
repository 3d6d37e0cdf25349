#pragma once

#include "app/util/json.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace pv::server {

// A WebSocket client for tests: ws:// or wss:// (verified against `caFile` and the host name).
// Frames are read in the background of every call; receive() waits with a deadline.
class WsClient final {
public:
    WsClient(const std::string& url, const std::string& caFile = {});
    ~WsClient();
    WsClient(const WsClient&) = delete;
    WsClient& operator=(const WsClient&) = delete;

    void send(const Json& message);
    void sendText(const std::string& text);

    // The next frame, or no value when none came in time or the socket closed.
    std::optional<Json> receive(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The next frame of this type (others are skipped); throws when none comes.
    Json expect(const std::string& type, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // True when nothing arrives within the time.
    bool quiet(std::chrono::milliseconds time = std::chrono::milliseconds(300));

    // Waits until the server closes the socket; its close code (0 when closed without one).
    std::optional<std::uint16_t> waitClosed(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    const std::string& closeReason() const { return closeReason_; }

    // Sends "register" and returns the "registered" answer.
    Json registerDevice(const std::string& pubkey, const Json& token = nullptr, const std::string& hardwareId = "");

    // A plain GET over HTTP(S): status and body.
    static std::pair<unsigned, std::string> httpGet(const std::string& url, const std::string& target,
                                                    const std::string& caFile = {});

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string closeReason_;
};

// Base64 of 32 bytes of `fill`.
std::string testKey(std::uint8_t fill);

}  // namespace pv::server
