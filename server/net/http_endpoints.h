#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pv::server {

class SignalingHub;
class Metrics;

// The plain HTTP side of the port: GET /healthz and GET /metrics (the account API under /v1 has its
// own router, AccountApi). Thread-safe.
class HttpEndpoints final {
public:
    struct Reply {
        unsigned status = 200;
        std::string contentType = "text/plain; charset=utf-8";
        std::string body;
        std::string allow;  // for 405
    };

    // `extraMetrics` gives more Prometheus lines for /metrics (the account service's).
    HttpEndpoints(SignalingHub& hub, Metrics& metrics, std::function<std::string()> extraMetrics = {})
        : hub_(hub), metrics_(metrics), extraMetrics_(std::move(extraMetrics))
    {
    }

    // `target` is the request target (path and optional query).
    Reply handle(std::string_view method, std::string_view target) const;

private:
    SignalingHub& hub_;
    Metrics& metrics_;
    std::function<std::string()> extraMetrics_;
};

}  // namespace pv::server
