#pragma once

#include "server/config/server_config.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pv::server {

class DeviceStore;
class ServerLog;

// The running service: an io_context on several threads, the listening socket (TLS or plain), the
// signaling hub, a sweep timer, and SIGINT/SIGTERM handling. run() blocks until a stop:
// stop accepting, close every WebSocket with 1001, wait for them (at most a few seconds), flush the
// store, return 0.
class Server final {
public:
    // `onListening` is called once the port is bound, with the URL of the WebSocket.
    Server(const ServerConfig& config, DeviceStore& store, ServerLog& log);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Throws std::runtime_error when the port cannot be bound or the TLS files cannot be loaded.
    int run(const std::function<void(const std::string& wsUrl)>& onListening);
    // Asks a running server to stop (thread-safe).
    void stop();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pv::server
