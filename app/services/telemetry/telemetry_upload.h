#pragma once

#include <qcoro/qcorotask.h>

#include "app/util/json.h"

namespace pv {

// Where the counters go: POST <api base>/telemetry. Failures are the sender's to swallow.
class TelemetryUpload {
public:
    virtual ~TelemetryUpload() = default;
    virtual QCoro::Task<> post(Json payload) = 0;
};

// Sends nothing (no account service configured).
class NoTelemetryUpload final : public TelemetryUpload {
public:
    QCoro::Task<> post(Json) override { co_return; }
};

}  // namespace pv
