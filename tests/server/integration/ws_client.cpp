/*
 * Provides a blocking test client for plain or TLS WebSockets, built on one io_context that runs
 * only while a call waits on it. The constructor connects and handshakes, then starts a read loop
 * that appends each incoming message to an inbox and records the close code when reading fails.
 * send, receive, quiet and waitClosed drive that loop in 10 ms slices until their condition holds
 * or a deadline passes; expect builds on receive and discards frames of other types.
 * registerDevice sends a register message and waits for the reply; httpGet is a separate one-shot
 * GET that shares only the URL parsing and TLS context setup.
 */
#include "tests/server/integration/ws_client.h"

#include "app/util/base64.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <stdexcept>
#include <variant>

namespace pv::server {
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

struct Url {
    bool tls;
    std::string host, port, target;
};

Url parseUrl(const std::string& url)
{
    Url u;
    std::string rest;
    if (url.rfind("wss://", 0) == 0 || url.rfind("https://", 0) == 0)
        u.tls = true;
    else if (url.rfind("ws://", 0) == 0 || url.rfind("http://", 0) == 0)
        u.tls = false;
    else
        throw std::invalid_argument("url " + url);
    rest = url.substr(url.find("//") + 2);
    const auto slash = rest.find('/');
    const std::string hostPort = rest.substr(0, slash);
    u.target = slash == std::string::npos ? "/" : rest.substr(slash);
    const auto colon = hostPort.rfind(':');
    u.host = hostPort.substr(0, colon);
    u.port = hostPort.substr(colon + 1);
    return u;
}

// Peer verification is always on; with an empty caFile no trust anchor is loaded, so the server
// certificate fails verification, which the dev-certificate test relies on.
net::ssl::context makeContext(const std::string& caFile)
{
    net::ssl::context ctx(net::ssl::context::tls_client);
    ctx.set_verify_mode(net::ssl::verify_peer);
    if (!caFile.empty()) ctx.load_verify_file(caFile);
    return ctx;
}

}  // namespace

// Base64 of 32 bytes that all equal fill, so each fill value gives a distinct, repeatable key.
std::string testKey(std::uint8_t fill)
{
    return base64::encode(Bytes(32, fill));
}

struct WsClient::Impl {
    using Plain = websocket::stream<beast::tcp_stream>;
    using Tls = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

    net::io_context ioc;
    net::ssl::context ctx;
    // Exactly one stream type is held, chosen by the URL scheme in the constructor.
    std::variant<std::unique_ptr<Plain>, std::unique_ptr<Tls>> ws;
    beast::flat_buffer buffer;
    std::deque<std::string> inbox;
    bool closed = false;
    // Taken from the close reason the stream received, so it is set when the read loop ends,
    // whether the server sent a close frame or the connection just failed.
    std::optional<std::uint16_t> closeCode;

    explicit Impl(const std::string& caFile) : ctx(makeContext(caFile)) {}

    template <class F>
    void visit(F&& f)
    {
        std::visit([&](auto& p) { f(*p); }, ws);
    }

    // Each completion re-arms the read, so one read is outstanding at a time; an error stops the
    // chain and marks the client closed.
    void startRead()
    {
        visit([&](auto& s) {
            s.async_read(buffer, [this](beast::error_code ec, std::size_t) {
                if (ec) {
                    closed = true;
                    // The server's close frame may be followed by a reset: its code still counts.
                    visit([&](auto& st) { closeCode = st.reason().code; });
                    return;
                }
                // A completed read is one whole message, copied into the inbox before the buffer
                // is emptied for the next.
                inbox.push_back(beast::buffers_to_string(buffer.data()));
                buffer.consume(buffer.size());
                startRead();
            });
        });
    }

    // Runs the loop until `done` or the deadline.
    template <class Pred>
    bool runUntil(Pred done, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            // run_for stops the context once it runs out of work, so restart is needed before each
            // slice; handlers run only here on the calling thread, which is why inbox and closed
            // need no locking.
            ioc.restart();
            ioc.run_for(std::chrono::milliseconds(10));
        }
        return true;
    }
};

WsClient::WsClient(const std::string& url, const std::string& caFile) : impl_(std::make_unique<Impl>(caFile))
{
    const Url u = parseUrl(url);
    tcp::resolver resolver(impl_->ioc);
    const auto endpoints = resolver.resolve(u.host, u.port);
    if (u.tls) {
        auto ws = std::make_unique<Impl::Tls>(impl_->ioc, impl_->ctx);
        beast::get_lowest_layer(*ws).connect(endpoints);
        // Sets SNI to the URL host and then verifies the certificate against that same host, which
        // is why the dev-certificate test can connect both by IP and by "localhost".
        if (!SSL_set_tlsext_host_name(ws->next_layer().native_handle(), u.host.c_str()))
            throw std::runtime_error("sni");
        ws->next_layer().set_verify_callback(net::ssl::host_name_verification(u.host));
        // Order matters: TCP connect, then the TLS handshake, then the WebSocket handshake over
        // it.
        ws->next_layer().handshake(net::ssl::stream_base::client);
        ws->handshake(u.host, u.target);
        impl_->ws = std::move(ws);
    } else {
        auto ws = std::make_unique<Impl::Plain>(impl_->ioc);
        beast::get_lowest_layer(*ws).connect(endpoints);
        ws->handshake(u.host, u.target);
        impl_->ws = std::move(ws);
    }
    impl_->visit([](auto& s) {
        s.text(true);
        // Outgoing frames are text, and incoming messages may be up to 64 << 20 bytes (64 MiB).
        s.read_message_max(64 << 20);
    });
    // From here on, messages are queued whenever a later call runs the loop, even while the test
    // waits for something else.
    impl_->startRead();
}

WsClient::~WsClient() = default;

void WsClient::send(const Json& message)
{
    sendText(message.dump());
}

void WsClient::sendText(const std::string& text)
{
    bool done = false;
    beast::error_code result;
    // The shared copy keeps the buffer alive for the handler; done and result are captured by
    // reference and read by the wait below.
    auto data = std::make_shared<std::string>(text);
    impl_->visit([&](auto& s) {
        s.async_write(net::buffer(*data), [&, data](beast::error_code ec, std::size_t) {
            result = ec;
            done = true;
        });
    });
    // Throws when the write has not completed within 10 s or completed with an error.
    if (!impl_->runUntil([&] { return done; }, std::chrono::seconds(10)) || result)
        throw std::runtime_error("send failed: " + result.message());
}

std::optional<Json> WsClient::receive(std::chrono::milliseconds timeout)
{
    // A message already queued is returned even after the socket has closed; nullopt means none
    // arrived before the timeout or the close.
    impl_->runUntil([&] { return !impl_->inbox.empty() || impl_->closed; }, timeout);
    if (impl_->inbox.empty()) return std::nullopt;
    const std::string text = impl_->inbox.front();
    impl_->inbox.pop_front();
    return Json::parse(text);
}

Json WsClient::expect(const std::string& type, std::chrono::milliseconds timeout)
{
    // One deadline covers all frames, so skipped frames do not extend the wait; the remaining time
    // is clamped at zero.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        auto m = receive(std::max(left, std::chrono::milliseconds(0)));
        if (!m) throw std::runtime_error("no \"" + type + "\" frame");
        // A frame of another type is dropped and the loop waits for the next one.
        if ((*m)["t"] == type) return *m;
    }
}

bool WsClient::quiet(std::chrono::milliseconds time)
{
    // True when nothing arrives within the time, including when the socket closes with an empty
    // inbox.
    return !receive(time).has_value();
}

std::optional<std::uint16_t> WsClient::waitClosed(std::chrono::milliseconds timeout)
{
    impl_->runUntil(
        [&] {
            // Clearing inside the predicate drops frames queued while waiting, so a backlog cannot
            // hide the close.
            impl_->inbox.clear();
            return impl_->closed;
        },
        timeout);
    if (!impl_->closed) return std::nullopt;
    // Copies the received close reason text for closeReason(); the code returned is the one the
    // read loop recorded.
    impl_->visit([&](auto& s) { closeReason_ = std::string(s.reason().reason.data(), s.reason().reason.size()); });
    return impl_->closeCode;
}

Json WsClient::registerDevice(const std::string& pubkey, const Json& token, const std::string& hardwareId)
{
    // A null token asks for a fresh registration; hardware_id is sent only when it is non-empty.
    Json m = {{"t", "register"},
              {"pubkey", pubkey},
              {"device_token", token},
              {"device", {{"name", "Test"}, {"platform", "linux"}, {"os_version", "12"}, {"app_version", "1.0"}}},
              {"accepts_incoming", true},
              {"trusted", false}};
    if (!hardwareId.empty()) m["hardware_id"] = hardwareId;
    send(m);
    return expect("registered");
}

std::pair<unsigned, std::string> WsClient::httpGet(const std::string& url, const std::string& target,
                                                   const std::string& caFile)
{
    namespace http = beast::http;
    const Url u = parseUrl(url);
    net::io_context ioc;
    tcp::resolver resolver(ioc);
    const auto endpoints = resolver.resolve(u.host, u.port);
    // HTTP/1.1 with Connection: close, and unlike the constructor no SNI is set on the TLS path.
    http::request<http::empty_body> req(http::verb::get, target, 11);
    req.set(http::field::host, u.host);
    req.keep_alive(false);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    if (u.tls) {
        net::ssl::context ctx = makeContext(caFile);
        beast::ssl_stream<beast::tcp_stream> s(ioc, ctx);
        beast::get_lowest_layer(s).connect(endpoints);
        s.set_verify_callback(net::ssl::host_name_verification(u.host));
        s.handshake(net::ssl::stream_base::client);
        http::write(s, req);
        http::read(s, buffer, res);
    } else {
        beast::tcp_stream s(ioc);
        s.connect(endpoints);
        http::write(s, req);
        http::read(s, buffer, res);
    }
    // Returns the numeric status and the body, for example {200, "ok"} from /healthz.
    return {res.result_int(), res.body()};
}

}  // namespace pv::server
