#pragma once

#include "server/config/server_config.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pv::server {

struct Stores;
class ServerLog;

// The running service: an io_context on several threads, the listening socket (TLS or plain), the
// signaling hub, the account API on its own threads, a sweep timer, and SIGINT/SIGTERM handling.
// The signal, sweep and drain timers share one strand, so a stop never races a sweep. run() blocks
// until a stop: stop accepting, close every WebSocket with 1001, wait for them (at most a few
// seconds), finish the running API requests, flush the store, return 0.
class Server final {
public:
    // Throws std::runtime_error when the account service cannot start (its data key).
    Server(const ServerConfig& config, Stores stores, ServerLog& log);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // `onListening` is called once the port is bound, with the URL of the WebSocket. Throws
    // std::runtime_error when the port cannot be bound or the TLS files cannot be loaded.
    int run(const std::function<void(const std::string& wsUrl)>& onListening);
    // Asks a running server to stop (thread-safe).
    void stop();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pv::server
