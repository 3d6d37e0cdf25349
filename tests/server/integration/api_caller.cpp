/*
 * Sends one HTTP request per call to the server's API, plain or over TLS, and returns the status,
 * raw text, parsed JSON and headers. The constructor splits the WebSocket URL into scheme, host
 * and port once. `call` serializes an optional JSON body and hands it to `raw`, which opens a
 * fresh connection with a 30-second deadline, writes, reads the whole answer and drops the
 * connection.
 */
#include "tests/server/integration/api_caller.h"

#include <boost/asio/connect.hpp>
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

ApiCaller::ApiCaller(const std::string& wsUrl, std::string caFile) : caFile_(std::move(caFile))
{
    tls_ = wsUrl.rfind("wss://", 0) == 0;
    const std::string rest = wsUrl.substr(wsUrl.find("//") + 2);
    const std::string hostPort = rest.substr(0, rest.find('/'));
    const auto colon = hostPort.rfind(':');
    host_ = hostPort.substr(0, colon);
    port_ = hostPort.substr(colon + 1);
}

ApiCaller::Response ApiCaller::call(const std::string& method, const std::string& path, const std::optional<Json>& body,
                                    const std::string& accessToken) const
{
    // With no body an empty string is sent.
    return raw(method, path, body ? body->dump() : std::string(), accessToken);
}

ApiCaller::Response ApiCaller::raw(const std::string& method, const std::string& path, const std::string& body,
                                   const std::string& accessToken) const
{
    net::io_context ioc;
    net::ip::tcp::resolver resolver(ioc);
    const auto endpoints = resolver.resolve(host_, port_);
    http::request<http::string_body> req(http::string_to_verb(method), "/v1" + path, 11);
    req.set(http::field::host, host_);
    req.set(http::field::content_type, "application/json");
    req.set(http::field::accept, "application/json");
    req.set("X-PV-App", "peraview/1.0.0");
    if (!accessToken.empty()) req.set(http::field::authorization, "Bearer " + accessToken);
    // Each call uses its own connection, so none is kept open.
    req.keep_alive(false);
    req.body() = body;
    req.prepare_payload();

    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // Answers may be up to 16 MiB (16 << 20 bytes).
    parser.body_limit(16 << 20);
    if (tls_) {
        net::ssl::context ctx(net::ssl::context::tls_client);
        ctx.set_verify_mode(net::ssl::verify_peer);
        ctx.load_verify_file(caFile_);
        beast::ssl_stream<beast::tcp_stream> s(ioc, ctx);
        beast::get_lowest_layer(s).expires_after(std::chrono::seconds(30));
        beast::get_lowest_layer(s).connect(endpoints);
        // The certificate must name `host_`, checked during the handshake that follows.
        s.set_verify_callback(net::ssl::host_name_verification(host_));
        s.handshake(net::ssl::stream_base::client);
        http::write(s, req);
        http::read(s, buffer, parser);
    } else {
        beast::tcp_stream s(ioc);
        s.expires_after(std::chrono::seconds(30));
        s.connect(endpoints);
        http::write(s, req);
        http::read(s, buffer, parser);
    }
    Response out;
    const auto& res = parser.get();
    out.status = res.result_int();
    out.text = res.body();
    for (const auto& field : res) out.headers[std::string(field.name_string())] = std::string(field.value());
    // Parsing with exceptions off means text that is not JSON does not throw; empty text gives
    // null.
    out.body = out.text.empty() ? Json() : Json::parse(out.text, nullptr, false);
    return out;
}

}  // namespace pv::server
