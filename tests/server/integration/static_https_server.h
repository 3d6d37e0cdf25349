#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace pv::server {

// A tiny HTTPS server on 127.0.0.1 that answers every GET with one JSON document, for a JWKS URL
// in tests. Its certificate is a development one made in `certDir` (trust its ca.pem).
class StaticHttpsServer final {
public:
    StaticHttpsServer(const std::filesystem::path& certDir, std::string body);
    ~StaticHttpsServer();
    StaticHttpsServer(const StaticHttpsServer&) = delete;
    StaticHttpsServer& operator=(const StaticHttpsServer&) = delete;

    std::string url(const std::string& path) const;
    const std::string& caFile() const { return caFile_; }
    int requests() const { return requests_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string caFile_;
    std::atomic<int> requests_{0};
    std::thread thread_;
};

}  // namespace pv::server
