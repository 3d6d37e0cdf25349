/*
 * Builds the next SessionStats from one poll of reports in two passes: the first indexes codec
 * names and candidates by report id and notes the selected pair id, and the second applies the
 * counting candidate pair, then the video rtp reports of the other direction, then those of
 * shown_. Rates compare this poll's counters with the Sample kept for each direction from the
 * previous call, so calls must come in time order. Any figure a poll lacks keeps its previous
 * value.
 */
#include "app/services/session/session_stats_calculator.h"

#include <cmath>
#include <map>
#include <string>

namespace pv {
namespace {

std::optional<double> number(const Json& values, const char* key)
{
    const auto it = values.find(key);
    if (it == values.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

std::string text(const Json& values, const char* key)
{
    const auto it = values.find(key);
    return it != values.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// To the nearest integer, halves away from zero.
std::int64_t rounded(double value)
{
    return static_cast<std::int64_t>(std::llround(value));
}

bool isVideo(const Json& values)
{
    return text(values, "kind") == "video" || text(values, "mediaType") == "video";
}

}  // namespace

void SessionStatsCalculator::reset()
{
    inbound_.reset();
    outbound_.reset();
}

SessionStats SessionStatsCalculator::update(const SessionStats& previous, const std::vector<StatsReport>& reports,
                                            std::chrono::microseconds now)
{
    // First pass: codecs, the selected pair and the candidates, by report id.
    std::map<std::string, std::string> codecs;
    // These are pointers into the reports' values, so they are only valid during this call, while
    // reports is alive.
    std::map<std::string, const Json*> candidates;
    std::optional<std::string> selectedPair;
    for (const StatsReport& r : reports) {
        if (r.type == "codec") {
            std::string mime = text(r.values, "mimeType");
            // Erases the first "video/", so "video/VP8" is stored as "VP8".
            if (const auto at = mime.find("video/"); at != std::string::npos) mime.erase(at, 6);
            codecs[r.id] = mime;
        } else if (r.type == "transport") {
            // A later transport report with a non-empty id replaces an earlier one; an empty id
            // keeps the previous choice.
            if (const std::string id = text(r.values, "selectedCandidatePairId"); !id.empty()) selectedPair = id;
        } else if (r.type == "local-candidate" || r.type == "remote-candidate") {
            candidates[r.id] = &r.values;
        }
    }

    SessionStats stats = previous;
    const auto codecOf = [&](const Json& values) {
        // Only a codec id found among this poll's codec reports changes the codec; otherwise the
        // previous name stays.
        if (const auto it = codecs.find(text(values, "codecId")); it != codecs.end()) stats.codec = it->second;
    };
    const auto candidateType = [&](const Json& pair, const char* key) {
        const auto it = candidates.find(text(pair, key));
        return it == candidates.end() ? std::string() : text(*it->second, "candidateType");
    };

    // Second pass. The direction this side shows goes last, so it wins when both are present.
    const std::string other = shown_ == Direction::inbound ? "outbound-rtp" : "inbound-rtp";
    for (int round = 0; round < 2; ++round) {
        for (const StatsReport& r : reports) {
            if (round == 0 && r.type == "candidate-pair") {
                const auto nominated = r.values.find("nominated");
                // With a selected pair id, only that pair counts. Without one, every nominated or
                // succeeded pair counts, and the last of them in report order sets transport and
                // round trip.
                const bool counts =
                    selectedPair ? r.id == *selectedPair
                                 : (nominated != r.values.end() && nominated->is_boolean() && nominated->get<bool>()) ||
                                       text(r.values, "state") == "succeeded";
                if (!counts) continue;
                const bool relay = candidateType(r.values, "localCandidateId") == "relay" ||
                                   candidateType(r.values, "remoteCandidateId") == "relay";
                stats.transport = relay ? Transport::relay : Transport::p2p;
                // currentRoundTripTime is in seconds: 0.0234 becomes 23.4 ms, rounded to 23.
                if (const auto rtt = number(r.values, "currentRoundTripTime")) stats.rttMs = rounded(*rtt * 1000);
                continue;
            }
            // Round 0 takes the other direction's reports and round 1 those of shown_. For
            // example, when shown_ is inbound, outbound-rtp is applied first and inbound-rtp then
            // overwrites size, fps, kbps and codec.
            const bool ofThisRound = (r.type == other) == (round == 0);
            if (!ofThisRound || !isVideo(r.values)) continue;
            if (r.type == "inbound-rtp") {
                applyInbound(stats, r.values, now);
                codecOf(r.values);
            } else if (r.type == "outbound-rtp") {
                applyOutbound(stats, r.values, now);
                codecOf(r.values);
            }
        }
    }
    return stats;
}

void SessionStatsCalculator::applyInbound(SessionStats& stats, const Json& values, std::chrono::microseconds now)
{
    if (const auto w = number(values, "frameWidth")) stats.width = rounded(*w);
    if (const auto h = number(values, "frameHeight")) stats.height = rounded(*h);
    const auto framesPerSecond = number(values, "framesPerSecond");
    const double bytes = number(values, "bytesReceived").value_or(0);
    const double decoded = number(values, "framesDecoded").value_or(0);
    // Counters that went back belong to a new stream: no rate until the next poll.
    if (inbound_ && now > inbound_->time && bytes >= inbound_->bytes && decoded >= inbound_->frames) {
        const double dt = std::chrono::duration<double>(now - inbound_->time).count();
        // Bytes become kilobits per second: 250000 more bytes over 2 s gives 250000 * 8 / 1000 / 2
        // = 1000.
        stats.kbps = rounded((bytes - inbound_->bytes) * 8 / 1000 / dt);
        // A reported framesPerSecond wins; otherwise the decoded-frame difference is used, so 60
        // frames over 2 s gives 30.
        stats.fps = framesPerSecond ? rounded(*framesPerSecond) : rounded((decoded - inbound_->frames) / dt);
    }
    // The sample is stored even when no rate was set, so after a counter reset the next poll
    // measures against the new stream.
    inbound_ = Sample{now, bytes, decoded};
}

void SessionStatsCalculator::applyOutbound(SessionStats& stats, const Json& values, std::chrono::microseconds now)
{
    if (const auto w = number(values, "frameWidth")) stats.width = rounded(*w);
    if (const auto h = number(values, "frameHeight")) stats.height = rounded(*h);
    if (const auto framesPerSecond = number(values, "framesPerSecond")) stats.fps = rounded(*framesPerSecond);
    const double bytes = number(values, "bytesSent").value_or(0);
    if (outbound_ && now > outbound_->time && bytes >= outbound_->bytes) {
        const double dt = std::chrono::duration<double>(now - outbound_->time).count();
        stats.kbps = rounded((bytes - outbound_->bytes) * 8 / 1000 / dt);
    }
    // frames stays 0 because sent video has no frame counter to difference here.
    outbound_ = Sample{now, bytes, 0};
}

}  // namespace pv
