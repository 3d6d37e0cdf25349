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

    // The receiver's report on the video; failing that, its report on another stream of the same
    // transport (same path, same loss and round trip): with sound in the bundle webrtcbin keeps only
    // one report block per receiver, and it is the sound's.
    const std::optional<double> ssrc = number(outbound->values, "ssrc");
    const std::string transport = outbound->values.value("transportId", "");
    const StatsReport* report = nullptr;
    for (const StatsReport& r : reports) {
        if (r.type != "remote-inbound-rtp") continue;
        const std::optional<double> reportSsrc = number(r.values, "ssrc");
        if (ssrc && reportSsrc && *ssrc == *reportSsrc) {
            report = &r;
            break;
        }
        if (!report && !transport.empty() && r.values.value("transportId", "") == transport) report = &r;
    }
    Json figures = Json::object();
    if (report) {
        for (const char* key : {"fractionLost", "packetsLost", "jitter", "roundTripTime"}) {
            if (const auto v = number(report->values, key)) figures[key] = *v;
        }
    }
    if (!figures.empty() && figures != lastReport_) {
        lastReport_ = figures;
        feedback.fractionLost = number(figures, "fractionLost").value_or(0);
        if (const auto rtt = number(figures, "roundTripTime")) feedback.roundTripMs = *rtt * 1000;
    }

    // The connection's ping answers every second, also when the reports do not get through.
    for (const StatsReport& r : reports) {
        if (r.type != "candidate-pair") continue;
        const std::optional<double> ping = number(r.values, "currentRoundTripTime");
        if (!ping) continue;
        if (ping != lastPing_) {
            feedback.roundTripMs = *ping * 1000;
            pollsWithoutPing_ = 0;
        } else {
            feedback.unanswered = ++pollsWithoutPing_ >= 2;
        }
        lastPing_ = ping;
        break;
    }
    return feedback;
}

void LinkFeedbackReader::reset()
{
    sent_.reset();
    lastReport_ = Json();
    lastPing_.reset();
    pollsWithoutPing_ = 0;
}

}  // namespace pv
