/*
 * Sends one telemetry payload as a JSON POST to the base's /telemetry path with the given TLS
 * settings, awaiting the reply only to release it.
 */
#include "app/services/telemetry/http_telemetry_upload.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <qcoro/qcoronetworkreply.h>

#include "app/services/config/app_config.h"

namespace pv {

HttpTelemetryUpload::HttpTelemetryUpload(QNetworkAccessManager& network, QUrl apiBase, QSslConfiguration tls)
    : network_(network), base_(std::move(apiBase)), tls_(std::move(tls))
{
}

QCoro::Task<> HttpTelemetryUpload::post(Json payload)
{
    // No request at all when insecureUrlReason gives a reason for the base URL.
    if (insecureUrlReason(base_)) co_return;
    // A base ending in "/api/" gives "/api/telemetry", not "/api//telemetry".
    QNetworkRequest request(QUrl(base_.toString(QUrl::StripTrailingSlash) + QStringLiteral("/telemetry")));
    request.setSslConfiguration(tls_);
    request.setTransferTimeout(15'000);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = network_.post(request, QByteArray::fromStdString(payload.dump()));
    co_await reply;
    // Released after it finishes; status and body go unread.
    reply->deleteLater();
}

}  // namespace pv
