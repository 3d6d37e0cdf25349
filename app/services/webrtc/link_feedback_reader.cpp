#include "app/services/webrtc/link_feedback_reader.h"

namespace pv {

namespace {

std::optional<double> number(const Json& values, const char* key)
{
    const auto it = values.find(key);
    if (it == values.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

}  // namespace

LinkFeedback LinkFeedbackReader::read(const std::vector<StatsReport>& reports, std::chrono::microseconds now)
{
    LinkFeedback feedback;
    const StatsReport* outbound = nullptr;
    for (const StatsReport& r : reports) {
        if (r.type == "outbound-rtp" && r.values.value("kind", "") == "video") {
            outbound = &r;
            break;
        }
    }
    if (!outbound) return feedback;
    if (const auto bytes = number(outbound->values, "bytesSent")) {
        if (sent_ && now > sent_->time && *bytes >= sent_->bytes) {
            const double seconds = std::chrono::duration<double>(now - sent_->time).count();
            feedback.sendKbps = (*bytes - sent_->bytes) * 8 / 1000 / seconds;
        }
        sent_ = Sent{now, *bytes};
    }

    const std::optional<double> ssrc = number(outbound->values, "ssrc");
    for (const StatsReport& r : reports) {
        if (r.type != "remote-inbound-rtp") continue;
        const std::optional<double> reportSsrc = number(r.values, "ssrc");
        if (ssrc && reportSsrc && *ssrc != *reportSsrc) continue;
        Json figures = Json::object();
        for (const char* key : {"fractionLost", "packetsLost", "jitter", "roundTripTime"}) {
            if (const auto v = number(r.values, key)) figures[key] = *v;
        }
        if (figures.empty() || figures == lastReport_) break;
        lastReport_ = figures;
        feedback.fractionLost = number(figures, "fractionLost").value_or(0);
        if (const auto rtt = number(figures, "roundTripTime")) feedback.roundTripMs = *rtt * 1000;
        break;
    }
    return feedback;
}

void LinkFeedbackReader::reset()
{
    sent_.reset();
    lastReport_ = Json();
}

}  // namespace pv
