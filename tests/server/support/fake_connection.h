#pragma once

#include "app/util/json.h"
#include "server/signaling/connection.h"

#include <optional>
#include <string>
#include <vector>

namespace pv::server {

// A socket that records what the hub sends and whether it was asked to close.
class FakeConnection final : public Connection {
public:
    FakeConnection(std::uint64_t id, std::string remote = "test") : id_(id), remote_(std::move(remote)) {}

    std::uint64_t id() const override { return id_; }
    const std::string& remote() const override { return remote_; }
    void send(std::shared_ptr<const std::string> text) override { frames.push_back(Json::parse(*text)); }
    void close(std::uint16_t code, std::string reason) override
    {
        if (!closeCode) {
            closeCode = code;
            closeReason = std::move(reason);
        }
    }
    void resume() override { ++resumes; }

    // Removes and returns every frame received so far.
    std::vector<Json> take()
    {
        std::vector<Json> out;
        out.swap(frames);
        return out;
    }

    std::vector<Json> frames;
    std::optional<std::uint16_t> closeCode;
    std::string closeReason;
    int resumes = 0;

private:
    std::uint64_t id_;
    std::string remote_;
};

}  // namespace pv::server
