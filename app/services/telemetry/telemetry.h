#pragma once

#include <qcoro/qcorotask.h>

#include "app/util/json.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pv {

class TelemetryUpload;

// Anonymous usage counters, in memory only, sent by flush() when the user allows it. No identifier,
// device ID or account data is ever part of them. Main thread only; the upload must outlive it.
class Telemetry final {
public:
    Telemetry(TelemetryUpload& upload, std::string appVersion, std::string platform);

    bool isEnabled() const { return enabled_; }
    void setAppVersion(std::string version) { appVersion_ = std::move(version); }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    // Adds one to the event's counter while enabled.
    void count(const std::string& event);
    // Sends the counters and clears them (before sending: counts of a failed send are lost). Nothing
    // when disabled or when no counter exists.
    QCoro::Task<> flush();

    // The payload flush() would send now.
    Json payload() const;
    const std::vector<std::pair<std::string, std::int64_t>>& counters() const { return counters_; }

private:
    TelemetryUpload& upload_;
    std::string appVersion_;
    std::string platform_;
    bool enabled_ = true;
    std::vector<std::pair<std::string, std::int64_t>> counters_;  // in first-count order
};

}  // namespace pv
