#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace pv::server::test {

// A throwaway redis-server on 127.0.0.1 and a free port, without persistence; killed by the
// destructor. Throws std::runtime_error when redis-server is missing or does not start.
class RedisProcess final {
public:
    explicit RedisProcess(const std::filesystem::path& dir);
    ~RedisProcess();
    RedisProcess(const RedisProcess&) = delete;
    RedisProcess& operator=(const RedisProcess&) = delete;

    std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }
    unsigned short port() const { return port_; }

private:
    pid_t pid_ = -1;
    unsigned short port_ = 0;
};

// A TCP port on 127.0.0.1 that was free a moment ago.
unsigned short freeLoopbackPort();

}  // namespace pv::server::test
