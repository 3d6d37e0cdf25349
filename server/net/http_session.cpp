#include "server/net/http_session.h"

#include "server/log/server_log.h"
#include "server/net/http_endpoints.h"
#include "server/net/ws_session.h"

#include <optional>

namespace pv::server {
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;

namespace {

constexpr auto kHandshakeTimeout = std::chrono::seconds(10);
constexpr auto kRequestTimeout = std::chrono::seconds(30);
constexpr std::size_t kRequestLimit = 16 * 1024;

bool expected(beast::error_code ec)
{
    return ec == http::error::end_of_stream || ec == net::error::operation_aborted || ec == net::error::eof ||
           ec == net::error::connection_reset || ec == beast::error::timeout || ec == net::ssl::error::stream_truncated;
}

// HTTP requests on one connection, one at a time (`Stream`: beast::tcp_stream or its TLS form).
template <class Stream>
class HttpSession final : public std::enable_shared_from_this<HttpSession<Stream>> {
public:
    HttpSession(Stream&& stream, const SessionContext& context, std::string remote)
        : stream_(std::move(stream)), context_(context), remote_(std::move(remote))
    {
    }

    void start()
    {
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
            doRead();
        } else {
            beast::get_lowest_layer(stream_).expires_after(kHandshakeTimeout);
            stream_.async_handshake(net::ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        if (ec) return self->fail(ec, "tls handshake");
                                        self->doRead();
                                    });
        }
    }

private:
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

    void doRead()
    {
        parser_.emplace();
        parser_->header_limit(kRequestLimit);
        parser_->body_limit(kRequestLimit);
        beast::get_lowest_layer(stream_).expires_after(kRequestTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec)
    {
        if (ec == http::error::end_of_stream) return doClose();
        if (ec) return fail(ec, "read");
        auto request = parser_->release();
        if (websocket::is_upgrade(request)) {
            const std::string_view target(request.target().data(), request.target().size());
            if (target.substr(0, target.find('?')) == "/v1/ws") {
                beast::get_lowest_layer(stream_).expires_never();
                auto ws = std::make_shared<WsSession<Stream>>(std::move(stream_), context_, remote_, kTls);
                // Bytes read past the request belong to the WebSocket; a client sends none before
                // the server's answer, so they are dropped with the HTTP buffer.
                ws->run(std::move(request));
                return;
            }
        }
        respond(request);
    }

    void respond(const http::request<http::string_body>& request)
    {
        const std::string_view method(request.method_string().data(), request.method_string().size());
        const std::string_view target(request.target().data(), request.target().size());
        HttpEndpoints::Reply reply;
        if (websocket::is_upgrade(request)) {
            reply.status = 404;
            reply.body = "not found\n";
        } else {
            reply = context_.endpoints.handle(method, target);
        }
        auto response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(reply.status),
                                                                            request.version());
        response->set(http::field::server, "peraview-server");
        response->set(http::field::content_type, reply.contentType);
        response->set(http::field::cache_control, "no-store");
        if (!reply.allow.empty()) response->set(http::field::allow, reply.allow);
        response->keep_alive(request.keep_alive());
        response->body() = request.method() == http::verb::head ? std::string() : std::move(reply.body);
        response->prepare_payload();
        if (request.method() == http::verb::head) response->content_length(reply.body.size());
        http::async_write(stream_, *response,
                          [self = this->shared_from_this(), response](beast::error_code ec, std::size_t) {
                              if (ec) return self->fail(ec, "write");
                              if (!response->keep_alive()) return self->doClose();
                              self->doRead();
                          });
    }

    void doClose()
    {
        if constexpr (kTls) {
            beast::get_lowest_layer(stream_).expires_after(kHandshakeTimeout);
            stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {});
        } else {
            beast::error_code ignored;
            stream_.socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
        }
    }

    void fail(beast::error_code ec, const char* what)
    {
        if (!expected(ec)) context_.log.debug("http " + remote_ + " " + what + " failed: " + ec.message());
    }

    Stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    const SessionContext& context_;
    std::string remote_;
};

}  // namespace

void startHttpSession(net::ip::tcp::socket socket, net::ssl::context* tls, const SessionContext& context)
{
    beast::error_code ec;
    const auto endpoint = socket.remote_endpoint(ec);
    std::string remote = ec ? std::string("?") : endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
    if (ec) return;  // already gone
    socket.set_option(net::ip::tcp::no_delay(true), ec);
    if (tls) {
        using TlsStream = beast::ssl_stream<beast::tcp_stream>;
        std::make_shared<HttpSession<TlsStream>>(TlsStream(beast::tcp_stream(std::move(socket)), *tls), context,
                                                 std::move(remote))
            ->start();
    } else {
        std::make_shared<HttpSession<beast::tcp_stream>>(beast::tcp_stream(std::move(socket)), context,
                                                         std::move(remote))
            ->start();
    }
}

}  // namespace pv::server
