/*
 * Serves one fixed body over HTTPS on a loopback port chosen by the system, handling connections
 * one at a time on a background thread. The constructor obtains a development certificate for
 * certDir, loads its chain and key into the TLS context, binds the acceptor and starts the thread;
 * url and caFile give clients what they need to reach and trust it. Each connection gets a TLS
 * handshake and one read request, is counted, receives the body as application/json, and is then
 * shut down. The destructor sets a stop flag and connects once to wake the blocking accept so the
 * thread can be joined.
 */
#include "tests/server/integration/static_https_server.h"

#include "server/net/dev_certificate.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

namespace pv::server {
namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;

struct StaticHttpsServer::Impl {
    net::io_context ioc;
    net::ssl::context ctx{net::ssl::context::tls_server};
    // Port 0 lets the system pick a free port, which the constructor reads back from
    // local_endpoint.
    net::ip::tcp::acceptor acceptor{ioc, {net::ip::make_address("127.0.0.1"), 0}};
    std::string body;
    unsigned short port = 0;
    // Atomic because the destructor writes it on one thread while the accept loop reads it on
    // another.
    std::atomic<bool> stopping{false};
};

StaticHttpsServer::StaticHttpsServer(const std::filesystem::path& certDir, std::string body)
    : impl_(std::make_unique<Impl>())
{
    const DevCertificate cert = DevCertificate::ensure(certDir);
    caFile_ = cert.caFile.string();
    impl_->ctx.use_certificate_chain_file(cert.certFile.string());
    impl_->ctx.use_private_key_file(cert.keyFile.string(), net::ssl::context::pem);
    impl_->body = std::move(body);
    impl_->port = impl_->acceptor.local_endpoint().port();
    thread_ = std::thread([this] {
        while (true) {
            net::ip::tcp::socket socket(impl_->ioc);
            beast::error_code ec;
            impl_->acceptor.accept(socket, ec);
            // Testing the flag after accept lets the destructor's wake-up connection end the loop
            // without being served.
            if (ec || impl_->stopping) return;
            try {
                beast::ssl_stream<net::ip::tcp::socket> stream(std::move(socket), impl_->ctx);
                stream.handshake(net::ssl::stream_base::server);
                beast::flat_buffer buffer;
                http::request<http::empty_body> req;
                http::read(stream, buffer, req);
                // A request is counted once it has been read, before the reply, so a client that
                // disconnects before sending a request is not counted.
                ++requests_;
                http::response<http::string_body> res(http::status::ok, req.version());
                res.set(http::field::content_type, "application/json");
                // Keep-alive is off, so each connection carries exactly one request before
                // shutdown.
                res.keep_alive(false);
                res.body() = impl_->body;
                res.prepare_payload();
                http::write(stream, res);
                stream.shutdown(ec);
            } catch (const std::exception&) {
                // A client that gave up; serve the next.
            }
        }
    });
}

StaticHttpsServer::~StaticHttpsServer()
{
    // Wake the blocking accept() with one last connection.
    impl_->stopping = true;
    beast::error_code ignored;
    net::io_context ioc;
    net::ip::tcp::socket poke(ioc);
    // The stop flag is already set when this connection is made, so the accept loop returns on
    // waking instead of serving it.
    poke.connect({net::ip::make_address("127.0.0.1"), impl_->port}, ignored);
    thread_.join();
}

std::string StaticHttpsServer::url(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(impl_->port) + path;
}

}  // namespace pv::server
