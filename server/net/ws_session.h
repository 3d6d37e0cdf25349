#pragma once

#include "server/net/session_context.h"
#include "server/net/stream_types.h"
#include "server/signaling/connection.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace pv::server {

// One WebSocket on /v1/ws, over plain TCP or TLS (`Stream` is PlainStream or TlsStream). Kept alive by shared_ptr while
// an operation is pending; everything runs on the socket's strand. Reads one frame at a time and hands it to the hub
// (the next read waits while the hub finishes a frame elsewhere); frames from the hub wait in a bounded queue and are
// written one at a time. A socket that sends nothing for the idle time is closed by one timer that wakes once per idle
// period, not one set again for every frame.
template <class Stream>
class WsSession final : public Connection, public std::enable_shared_from_this<WsSession<Stream>> {
public:
    using Request = boost::beast::http::request<boost::beast::http::string_body>;

    WsSession(Stream&& stream, const SessionContext& context, std::string remote, bool tls);

    // Completes the upgrade of `request` and starts reading. Call once.
    void run(Request request);

    std::uint64_t id() const override { return id_; }
    const std::string& remote() const override { return remote_; }
    void send(std::shared_ptr<const std::string> text) override;
    void close(std::uint16_t code, std::string reason) override;
    void resume() override;

private:
    void onAccept(boost::beast::error_code ec);
    void doRead();
    void armIdle(std::chrono::steady_clock::time_point deadline);
    void onRead(boost::beast::error_code ec, std::size_t bytes);
    void enqueue(std::shared_ptr<const std::string> text);
    void doWrite();
    void onWrite(boost::beast::error_code ec, std::size_t bytes);
    void doClose();
    void drop(const char* why);
    void finish(boost::beast::error_code ec);

    boost::beast::websocket::stream<Stream> ws_;
    boost::beast::flat_buffer buffer_;
    boost::asio::steady_timer idle_;
    const SessionContext& context_;
    const std::uint64_t id_;
    const std::string remote_;
    const bool tls_;

    // Strand only.
    std::deque<std::shared_ptr<const std::string>> queue_;
    std::size_t queuedBytes_ = 0;
    bool writing_ = false;
    std::optional<boost::beast::websocket::close_reason> closeWanted_;
    bool closing_ = false;
    bool opened_ = false;
    bool finished_ = false;
    bool idleClosed_ = false;
    std::chrono::steady_clock::time_point readSince_;  // when the current read began
};

using PlainWsSession = WsSession<PlainStream>;
using TlsWsSession = WsSession<TlsStream>;

}  // namespace pv::server
