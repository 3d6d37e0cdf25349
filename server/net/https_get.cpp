/*
 * Splits an https URL into host, port and target by hand, then makes one blocking request on a
 * private io_context. The certificate is verified against the system authorities, the optional
 * extra CA file and the host name. The function returns the body of a 200 answer. Boost system
 * errors are rethrown as std::runtime_error carrying only their message.
 */
#include "server/net/https_get.h"

#include <openssl/ssl.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/version.hpp>

#include <stdexcept>

namespace pv::server {
namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;

std::string httpsGet(const std::string& url, const std::string& extraCaFile, std::chrono::seconds timeout,
                     std::size_t maxBytes)
{
    const std::string scheme = "https://";
    if (url.rfind(scheme, 0) != 0) throw std::runtime_error("not an https URL: " + url);
    const std::string rest = url.substr(scheme.size());
    const auto slash = rest.find('/');
    const std::string hostPort = rest.substr(0, slash);
    const std::string target = slash == std::string::npos ? "/" : rest.substr(slash);
    std::string host = hostPort, port = "443";
    if (const auto colon = hostPort.rfind(':'); colon != std::string::npos && hostPort.find(']') == std::string::npos) {
        host = hostPort.substr(0, colon);
        port = hostPort.substr(colon + 1);
    }
    if (host.empty()) throw std::runtime_error("no host in " + url);

    try {
        net::io_context ioc;
        net::ssl::context ctx(net::ssl::context::tls_client);
        SSL_CTX_set_min_proto_version(ctx.native_handle(), TLS1_2_VERSION);
        ctx.set_verify_mode(net::ssl::verify_peer);
        ctx.set_default_verify_paths();
        if (!extraCaFile.empty()) ctx.load_verify_file(extraCaFile);

        beast::ssl_stream<beast::tcp_stream> stream(ioc, ctx);
        // Sends the host name in the TLS handshake (SNI), which servers with several names use to
        // pick their certificate.
        if (!SSL_set_tlsext_host_name(stream.native_handle(), host.c_str()))
            throw std::runtime_error("cannot set the server name");
        // Checks the presented certificate against `host`, in addition to the chain checked
        // through verify_peer.
        stream.set_verify_callback(net::ssl::host_name_verification(host));

        auto& tcp = beast::get_lowest_layer(stream);
        tcp.expires_after(timeout);
        net::ip::tcp::resolver resolver(ioc);
        tcp.connect(resolver.resolve(host, port));
        stream.handshake(net::ssl::stream_base::client);

        http::request<http::empty_body> request(http::verb::get, target, 11);
        request.set(http::field::host, host);
        request.set(http::field::user_agent, "peraview-server");
        request.set(http::field::accept, "application/json");
        http::write(stream, request);

        beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        // A larger body makes http::read throw with body_limit, which reaches the caller as a
        // runtime_error.
        parser.body_limit(maxBytes);
        http::read(stream, buffer, parser);
        const auto& response = parser.get();
        if (response.result() != http::status::ok)
            throw std::runtime_error("status " + std::to_string(response.result_int()));
        // A failed TLS shutdown is ignored, so a body that has already been read is still
        // returned.
        beast::error_code ignored;
        stream.shutdown(ignored);
        return response.body();
    } catch (const boost::system::system_error& e) {
        throw std::runtime_error(e.code().message());
    }
}

}  // namespace pv::server
