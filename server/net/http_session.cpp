/*
 * Runs one accepted connection as a chain of asynchronous steps, each keeping the session alive
 * through a shared_from_this capture: an optional TLS handshake, then read, answer, and read again
 * while the client keeps the connection alive. A request that upgrades on /v1/ws moves the stream
 * into a WsSession, and this session ends. Account API requests and GET /metrics are computed on
 * the ApiRunner's threads, and their answers are posted back to the stream's executor before
 * writing. Other requests are answered inline from HttpEndpoints. Oversized requests get a 413 or
 * 431, after which the connection is drained and closed.
 */
#include "server/net/http_session.h"

#include "server/accounts/account_api.h"
#include "server/log/server_log.h"
#include "server/net/api_runner.h"
#include "server/net/http_endpoints.h"
#include "server/net/ws_session.h"

#include <array>
#include <optional>

namespace pv::server {
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;

namespace {

// Bounds the TLS handshake, and in doClose also the TLS shutdown.
constexpr auto kHandshakeTimeout = std::chrono::seconds(10);
// Re-armed before each read and each write, so it limits every single request and answer,
// including the idle wait for the next request on a keep-alive connection.
constexpr auto kRequestTimeout = std::chrono::seconds(30);
// Headers beyond 16 KiB fail the read with header_limit, which is answered with 431.
constexpr std::size_t kHeaderLimit = 16 * 1024;
// How long drainThenClose keeps reading and discarding before the socket is closed.
constexpr auto kDrainTime = std::chrono::seconds(2);

// Errors that come from the normal end of a connection: the peer closing, a timeout, a cancelled
// operation, or a TLS peer gone without close_notify. fail logs only the others.
bool expected(beast::error_code ec)
{
    return ec == http::error::end_of_stream || ec == net::error::operation_aborted || ec == net::error::eof ||
           ec == net::error::connection_reset || ec == beast::error::timeout || ec == net::ssl::error::stream_truncated;
}

// HTTP requests on one connection, one at a time (`Stream`: PlainStream or TlsStream).
template <class Stream>
class HttpSession final : public std::enable_shared_from_this<HttpSession<Stream>> {
public:
    // context_ is kept by reference, so the SessionContext must outlive every session built from
    // it.
    HttpSession(Stream&& stream, const SessionContext& context, std::string address, std::string remote)
        : stream_(std::move(stream)), context_(context), address_(std::move(address)), remote_(std::move(remote))
    {
    }

    void start()
    {
        // Plain connections start reading at once. TLS connections first complete the server
        // handshake within kHandshakeTimeout, and a failed handshake only logs, letting the
        // session go.
        if constexpr (std::is_same_v<Stream, PlainStream>) {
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
    static constexpr bool kTls = !std::is_same_v<Stream, PlainStream>;

    void doRead()
    {
        // A fresh parser for each request, because a beast request_parser parses a single message;
        // the limits are therefore set again every time.
        parser_.emplace();
        parser_->header_limit(kHeaderLimit);
        // A larger body fails the read with body_limit. With maxBodyBytes 65536, the 413 says
        // "larger than 64 KiB"; the integer division makes 1500 bytes read as 1 KiB.
        parser_->body_limit(context_.maxBodyBytes);
        beast::get_lowest_layer(stream_).expires_after(kRequestTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec)
    {
        // The client closed cleanly between requests.
        if (ec == http::error::end_of_stream) return doClose();
        // Too large: answer why, then close (what the client still sends is drained first).
        if (ec == http::error::body_limit)
            return write(
                AccountApi::error(413, "payload_too_large",
                                  "The body is larger than " + std::to_string(context_.maxBodyBytes / 1024) + " KiB."),
                parser_->get().version(), false, true);
        // The header was not fully parsed, so HTTP/1.1 (11) is used as the version. As with the
        // 413, keep-alive is off and unread makes the session drain before closing.
        if (ec == http::error::header_limit)
            return write(AccountApi::error(431, "headers_too_large", "The request headers are too large."), 11, false,
                         true);
        if (ec) return fail(ec, "read");
        // Moves the finished request out of the parser; the parser is replaced on the next doRead.
        auto request = parser_->release();
        if (websocket::is_upgrade(request)) {
            const std::string_view target(request.target().data(), request.target().size());
            // Only the path is compared, so "/v1/ws?token=x" also upgrades.
            if (target.substr(0, target.find('?')) == "/v1/ws") {
                // Stops the request timeout armed in doRead from cutting the stream once it
                // carries a WebSocket.
                beast::get_lowest_layer(stream_).expires_never();
                // stream_ is moved out, so this session must do no more I/O; it is released once
                // no handler holds it.
                auto ws = std::make_shared<WsSession<Stream>>(std::move(stream_), context_, remote_, kTls);
                // Bytes read past the request belong to the WebSocket; a client sends none before
                // the server's answer, so they are dropped with the HTTP buffer.
                ws->run(std::move(request));
                return;
            }
        }
        // Upgrade requests to any other path arrive here too and get a 404 in respond.
        respond(request);
    }

    void respond(http::request<http::string_body>& request)
    {
        const std::string_view method(request.method_string().data(), request.method_string().size());
        const std::string_view target(request.target().data(), request.target().size());
        // API routes go to the runner only when both an account API and a runner exist. Otherwise
        // they fall through to HttpEndpoints, which answers 404 for anything but /healthz and
        // /metrics.
        if (context_.accountApi && context_.apiRunner && !websocket::is_upgrade(request) && AccountApi::handles(target))
            return callApi(std::move(request));
        // The figures read the store: off the I/O threads.
        if (context_.apiRunner && request.method() == http::verb::get &&
            target.substr(0, target.find('?')) == "/metrics")
            return callMetrics(request.version(), request.keep_alive());

        HttpEndpoints::Reply reply;
        // An upgrade to a path other than /v1/ws gets a 404, even if the path is /healthz.
        if (websocket::is_upgrade(request)) {
            reply.status = 404;
            reply.body = "not found\n";
        } else {
            reply = context_.endpoints.handle(method, target);
        }
        // For HEAD the body is dropped but its length kept. A HEAD on /healthz sends no body and
        // "Content-Length: 2".
        const bool head = request.method() == http::verb::head;
        auto response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(reply.status),
                                                                            request.version());
        response->set(http::field::content_type, reply.contentType);
        if (!reply.allow.empty()) response->set(http::field::allow, reply.allow);
        response->keep_alive(request.keep_alive());
        const std::size_t length = reply.body.size();
        response->body() = head ? std::string() : std::move(reply.body);
        response->prepare_payload();
        // Runs after prepare_payload, which would otherwise set the length of the empty body, 0.
        if (head) response->content_length(length);
        send(std::move(response));
    }

    // The account API runs on its own threads; the answer comes back to this session's strand.
    void callApi(http::request<http::string_body>&& request)
    {
        // The request is moved into shared ownership so the work lambda can read it on a runner
        // thread after this call has returned.
        auto shared = std::make_shared<http::request<http::string_body>>(std::move(request));
        // Read now so the done callback carries plain values and never touches the request.
        const unsigned version = shared->version();
        const bool keepAlive = shared->keep_alive();
        // The string_views in `in` point into *shared, which the lambda keeps alive while
        // api->handle runs.
        auto work = [api = context_.accountApi, shared, address = address_] {
            const auto& r = *shared;
            AccountApi::Request in;
            in.method = std::string_view(r.method_string().data(), r.method_string().size());
            in.target = std::string_view(r.target().data(), r.target().size());
            if (const auto it = r.find(http::field::authorization); it != r.end())
                in.authorization = std::string_view(it->value().data(), it->value().size());
            in.body = r.body();
            in.address = address;
            return api->handle(in);
        };
        auto done = [self = this->shared_from_this(), version, keepAlive](AccountApi::Reply reply) {
            // Posting to the stream's executor, the connection's strand, runs the write where the
            // session's other operations run rather than on the runner's thread.
            net::post(self->stream_.get_executor(), [self, reply = std::move(reply), version, keepAlive]() mutable {
                self->write(std::move(reply), version, keepAlive);
            });
        };
        context_.apiRunner->submit(std::move(work), std::move(done));
    }

    void callMetrics(unsigned version, bool keepAlive)
    {
        // Always asks HttpEndpoints for GET /metrics, so any query is ignored. The result is
        // converted to an AccountApi::Reply so it goes through the same write path as API answers.
        auto work = [endpoints = &context_.endpoints] {
            HttpEndpoints::Reply r = endpoints->handle("GET", "/metrics");
            AccountApi::Reply reply;
            reply.status = r.status;
            reply.contentType = std::move(r.contentType);
            reply.body = std::move(r.body);
            return reply;
        };
        auto done = [self = this->shared_from_this(), version, keepAlive](AccountApi::Reply reply) {
            net::post(self->stream_.get_executor(), [self, reply = std::move(reply), version, keepAlive]() mutable {
                self->write(std::move(reply), version, keepAlive);
            });
        };
        context_.apiRunner->submit(std::move(work), std::move(done));
    }

    // `unread`: the client may still be sending what was not read; it is drained before the close.
    void write(AccountApi::Reply reply, unsigned version, bool keepAlive, bool unread = false)
    {
        auto response =
            std::make_shared<http::response<http::string_body>>(static_cast<http::status>(reply.status), version);
        // Content-Type is set only when there is a body, so an empty answer such as a 204 carries
        // none.
        if (!reply.body.empty()) response->set(http::field::content_type, reply.contentType);
        // A positive retryAfter becomes a Retry-After header in whole seconds.
        if (reply.retryAfter > 0) response->set(http::field::retry_after, std::to_string(reply.retryAfter));
        if (!reply.allow.empty()) response->set(http::field::allow, reply.allow);
        response->keep_alive(keepAlive);
        response->body() = std::move(reply.body);
        response->prepare_payload();
        send(std::move(response), unread);
    }

    void send(std::shared_ptr<http::response<http::string_body>> response, bool unread = false)
    {
        // Set on every response, whether it comes from respond or write.
        response->set(http::field::server, "peraview-server");
        response->set(http::field::cache_control, "no-store");
        // The write gets its own kRequestTimeout, so a client that stops reading cannot hold the
        // session.
        beast::get_lowest_layer(stream_).expires_after(kRequestTimeout);
        http::async_write(stream_, *response,
                          [self = this->shared_from_this(), response, unread](beast::error_code ec, std::size_t) {
                              if (ec) return self->fail(ec, "write");
                              // unread is checked before keep-alive: after a 413 or 431 the
                              // connection ends even if the client asked to keep it.
                              if (unread) return self->drainThenClose();
                              if (!response->keep_alive()) return self->doClose();
                              self->doRead();
                          });
    }

    // Closing a socket with unread data resets it, and the client may lose the answer it has not
    // read yet: read and drop what still comes, for a short while, then close.
    void drainThenClose()
    {
        beast::get_lowest_layer(stream_).expires_after(kDrainTime);
        // Only plain TCP half-closes here, telling the client the answer is complete. The TLS
        // stream keeps its sending side.
        if constexpr (!kTls) {
            beast::error_code ignored;
            stream_.socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
        }
        drainSome();
    }

    void drainSome()
    {
        stream_.async_read_some(net::buffer(scratch_),
                                [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                                    // Each chunk is read into scratch_ and discarded, and reading
                                    // goes on until an error: the kDrainTime timeout, or the peer
                                    // closing.
                                    if (!ec) return self->drainSome();
                                    // On TLS, any error other than the timeout ends with doClose's
                                    // TLS shutdown. On a timeout, or on a plain stream with any
                                    // error, the socket is closed outright.
                                    if constexpr (kTls) {
                                        if (ec != beast::error::timeout) return self->doClose();
                                    }
                                    beast::error_code ignored;
                                    beast::get_lowest_layer(self->stream_).socket().close(ignored);
                                });
    }

    void doClose()
    {
        // TLS sends close_notify within kHandshakeTimeout. Plain TCP half-closes, and the socket
        // itself closes when the session, and with it stream_, is destroyed.
        if constexpr (kTls) {
            beast::get_lowest_layer(stream_).expires_after(kHandshakeTimeout);
            stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {});
        } else {
            beast::error_code ignored;
            stream_.socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
        }
    }

    // Schedules nothing further, so the session is released when the last handler holding it
    // returns.
    void fail(beast::error_code ec, const char* what)
    {
        if (!expected(ec)) context_.log.debug("http " + remote_ + " " + what + " failed: " + ec.message());
    }

    Stream stream_;
    // Reused across requests on a keep-alive connection, so bytes read past one request are parsed
    // as the start of the next.
    beast::flat_buffer buffer_;
    // Optional so that doRead can construct a new parser for each request.
    std::optional<http::request_parser<http::string_body>> parser_;
    // Discard buffer for drainSome only.
    std::array<char, 4096> scratch_{};
    const SessionContext& context_;
    std::string address_;  // the client's IP address
    std::string remote_;   // address and port, for log lines
};

}  // namespace

void startHttpSession(StrandSocket socket, net::ssl::context* tls, const SessionContext& context)
{
    beast::error_code ec;
    const auto endpoint = socket.remote_endpoint(ec);
    // The peer disconnected between the accept and this call; dropping the socket closes it.
    if (ec) return;  // already gone
    std::string address = endpoint.address().to_string();
    std::string remote = address + ":" + std::to_string(endpoint.port());
    // Turns off Nagle's algorithm so small answers go out at once; a failure here is ignored.
    socket.set_option(net::ip::tcp::no_delay(true), ec);
    if (tls) {
        std::make_shared<HttpSession<TlsStream>>(TlsStream(PlainStream(std::move(socket)), *tls), context,
                                                 std::move(address), std::move(remote))
            ->start();
    } else {
        std::make_shared<HttpSession<PlainStream>>(PlainStream(std::move(socket)), context, std::move(address),
                                                   std::move(remote))
            ->start();
    }
}

}  // namespace pv::server
