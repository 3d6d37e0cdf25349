/*
 * Answers the plain HTTP paths with a Reply built from the request line alone. The path is checked
 * before the method, so a POST to an unknown path gets 404 rather than 405. /healthz answers "ok",
 * and /metrics renders the hub's gauges plus the known-device count, then adds the optional extra
 * lines.
 */
#include "server/net/http_endpoints.h"

#include "server/signaling/metrics.h"
#include "server/signaling/signaling_hub.h"

namespace pv::server {

HttpEndpoints::Reply HttpEndpoints::handle(std::string_view method, std::string_view target) const
{
    // When there is no query, find returns npos and the whole target stays: "/metrics?x=1" and
    // "/metrics" both give "/metrics".
    const std::string_view path = target.substr(0, target.find('?'));
    Reply reply;
    if (path != "/healthz" && path != "/metrics") {
        reply.status = 404;
        reply.body = "not found\n";
        return reply;
    }
    if (method != "GET" && method != "HEAD") {
        reply.status = 405;
        reply.allow = "GET, HEAD";
        reply.body = "method not allowed\n";
        return reply;
    }
    if (path == "/healthz") {
        reply.body = "ok";
        return reply;
    }
    reply.contentType = "text/plain; version=0.0.4; charset=utf-8";
    Metrics::Gauges gauges = hub_.gauges();
    gauges.knownDevices = hub_.knownDevices();
    reply.body = metrics_.render(gauges);
    // The extra lines are appended after the signaling figures, so a throwing callback still
    // leaves a complete signaling block.
    if (extraMetrics_) {
        try {
            reply.body += extraMetrics_();
        } catch (const std::exception&) {
            // A store failure leaves those lines out; the signaling figures still count.
        }
    }
    return reply;
}

}  // namespace pv::server
