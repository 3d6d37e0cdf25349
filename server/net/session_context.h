#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace pv::server {

class SignalingHub;
class HttpEndpoints;
class ApiRunner;
class AccountApi;
class ServerLog;

// What every network session needs; owned by the Server and outliving every session.
struct SessionContext {
    SignalingHub& hub;
    const HttpEndpoints& endpoints;
    ServerLog& log;
    std::atomic<std::uint64_t>& nextConnectionId;
    // The account API under /v1; none in set-ups without accounts (then /v1/... is not found).
    AccountApi* accountApi = nullptr;
    ApiRunner* apiRunner = nullptr;
    std::chrono::seconds idleTimeout{60};
    std::size_t maxFrameBytes = 256 * 1024;
    // Larger HTTP request bodies are answered 413.
    std::size_t maxBodyBytes = 64 * 1024;
    // A client that lets this much pile up unread is dropped.
    std::size_t maxQueuedFrames = 1024;
    std::size_t maxQueuedBytes = 8 << 20;
};

}  // namespace pv::server
