#pragma once

#include <string>
#include <string_view>

namespace pv::server {

class SignalingHub;
class Metrics;

// The plain HTTP side of the port: GET /healthz and GET /metrics. The account API (/v1/...) will
// be routed from here too. Thread-safe.
class HttpEndpoints final {
public:
    struct Reply {
        unsigned status = 200;
        std::string contentType = "text/plain; charset=utf-8";
        std::string body;
        std::string allow;  // for 405
    };

    HttpEndpoints(SignalingHub& hub, Metrics& metrics) : hub_(hub), metrics_(metrics) {}

    // `target` is the request target (path and optional query).
    Reply handle(std::string_view method, std::string_view target) const;

private:
    SignalingHub& hub_;
    Metrics& metrics_;
};

}  // namespace pv::server
