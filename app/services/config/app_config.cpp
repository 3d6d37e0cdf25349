/*
 * Builds the application's service settings from an INI file whose values can each be overridden
 * by an environment variable. loadFrom reads every key through setting(), then normalises the
 * signaling path and the web domain list. insecureUrlReason and tlsConfiguration then work on the
 * loaded values.
 */
#include "app/services/config/app_config.h"

#include "app/engine/config_folder.h"
#include "app/engine/debug_log.h"

#include <QFile>
#include <QHostAddress>
#include <QSettings>
#include <QSslCertificate>

namespace pv {
namespace {

QString setting(const QSettings& ini, const char* key, const char* env, const QString& fallback)
{
    // A variable that is set but empty counts as unset, so the INI value or the default is used
    // instead.
    const QByteArray fromEnv = qgetenv(env);
    if (!fromEnv.isEmpty()) return QString::fromUtf8(fromEnv);
    // QSettings reads a value with commas as a list.
    const QVariant v = ini.value(QLatin1String(key), fallback);
    return v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString();
}

// Only the name localhost (in any case) or an IP literal in a loopback range counts. Any other
// host name parses to a null address and is refused, because no name lookup is done.
bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

}  // namespace

std::optional<QString> insecureUrlReason(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty()) return QStringLiteral("not a valid URL: %1").arg(url.toString());
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("wss") || scheme == QLatin1String("https")) return std::nullopt;
    if ((scheme == QLatin1String("ws") || scheme == QLatin1String("http")) && isLoopbackHost(url.host()))
        return std::nullopt;
    return QStringLiteral("%1 is neither secure nor on this machine").arg(url.toString());
}

AppConfig AppConfig::load()
{
    return loadFrom(QString::fromStdString((configFolder() / "peraview.conf").string()));
}

AppConfig AppConfig::loadFrom(const QString& confPath)
{
    const QSettings ini(confPath, QSettings::IniFormat);
    AppConfig c;
    c.signalingUrl =
        QUrl(setting(ini, "signaling_url", "PERAVIEW_SIGNALING_URL", QStringLiteral("wss://localhost:8443/v1/ws")));
    if (c.signalingUrl.path().isEmpty() || c.signalingUrl.path() == QLatin1String("/"))
        c.signalingUrl.setPath(QStringLiteral("/v1/ws"));
    c.apiBaseUrl = QUrl(setting(ini, "api_base_url", "PERAVIEW_API_URL", QStringLiteral("https://localhost:8443/v1")));
    c.caFile = setting(ini, "ca_file", "PERAVIEW_CA_FILE", {});
    c.stunHost = setting(ini, "stun_host", "PERAVIEW_STUN_HOST", QStringLiteral("stun.l.google.com"));
    for (const QString& d :
         setting(ini, "web_domains", "PERAVIEW_WEB_DOMAINS", QStringLiteral("peraview.app,www.peraview.app"))
             .split(QLatin1Char(',')))
        if (!d.trimmed().isEmpty()) c.webDomains << d.trimmed().toLower();
    return c;
}

QSslConfiguration AppConfig::tlsConfiguration() const
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    if (!caFile.isEmpty()) {
        const auto certs = QSslCertificate::fromPath(caFile, QSsl::Pem);
        // A CA file that holds no certificate is only logged; the system roots alone are then
        // used.
        if (certs.isEmpty()) debugLog("config failed: no certificate in CA file " + caFile.toStdString());
        auto roots = tls.caCertificates();
        roots.append(certs);
        tls.setCaCertificates(roots);
    }
    return tls;
}

}  // namespace pv
