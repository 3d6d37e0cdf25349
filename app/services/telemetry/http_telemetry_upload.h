#pragma once

#include <QSslConfiguration>
#include <QUrl>

#include "app/services/telemetry/telemetry_upload.h"

class QNetworkAccessManager;

namespace pv {

// POSTs the counters to <api base>/telemetry with nothing but a content type: no token, no
// identifier. Errors are swallowed; the answer is not read.
class HttpTelemetryUpload final : public TelemetryUpload {
public:
    HttpTelemetryUpload(QNetworkAccessManager& network, QUrl apiBase, QSslConfiguration tls);
    QCoro::Task<> post(Json payload) override;

private:
    QNetworkAccessManager& network_;
    QUrl base_;
    QSslConfiguration tls_;
};

}  // namespace pv
