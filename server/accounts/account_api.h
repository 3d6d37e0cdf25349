#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pv::server {

class AuthService;
class AccountDataService;
class DeviceLinkService;
class TelemetryService;
class ServerLog;

// The account service's HTTP API under /v1 (everything but the WebSocket at /v1/ws): routes a
// request to its service, reads the JSON body, turns refusals into {"code", "message"} answers
// with a status of 400 or more. Knows nothing of sockets. Thread-safe; some requests hash
// passwords and take a noticeable time, so it runs on the API's own threads.
class AccountApi final {
public:
    struct Request {
        std::string_view method;
        std::string_view target;         // path and optional query, starting with "/v1/"
        std::string_view authorization;  // the Authorization header, or ""
        std::string_view body;
        std::string address;  // the client's IP address, for the abuse limits
    };
    struct Reply {
        unsigned status = 200;
        std::string body;             // JSON; empty for 204
        std::int64_t retryAfter = 0;  // seconds, for a Retry-After header
        std::string allow;            // for 405
        std::string contentType = "application/json";
    };

    AccountApi(AuthService& auth, AccountDataService& data, DeviceLinkService& devices, TelemetryService& telemetry,
               ServerLog& log)
        : auth_(auth), data_(data), devices_(devices), telemetry_(telemetry), log_(log)
    {
    }

    static bool handles(std::string_view target);
    Reply handle(const Request& request);

    static Reply error(unsigned status, const std::string& code, const std::string& message,
                       std::int64_t retryAfter = 0);

private:
    Reply route(const Request& request, std::string_view path);

    AuthService& auth_;
    AccountDataService& data_;
    DeviceLinkService& devices_;
    TelemetryService& telemetry_;
    ServerLog& log_;
};

}  // namespace pv::server
