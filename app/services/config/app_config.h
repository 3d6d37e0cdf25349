#pragma once

#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace pv {

// Where the application finds its services. Read once at start from `peraview.conf` in the
// configuration folder (INI keys below), each value overridable by an environment variable:
//   signaling_url  PERAVIEW_SIGNALING_URL  WSS URL of the signaling service (path /v1/ws)
//   api_base_url   PERAVIEW_API_URL        HTTPS base URL of the account service
//   ca_file        PERAVIEW_CA_FILE        extra trusted CA certificate(s), PEM
//   stun_host      PERAVIEW_STUN_HOST      host of the STUN server used before the first registration
//   web_domains    PERAVIEW_WEB_DOMAINS    comma-separated web domains whose links the app opens
struct AppConfig {
    QUrl signalingUrl;
    QUrl apiBaseUrl;
    QString caFile;
    QString stunHost;
    QStringList webDomains;

    // Defaults point at a server on this machine (what `peraview-server` listens on by default).
    static AppConfig load();
    // As load(), from the given INI file (missing file: defaults) and the process environment.
    static AppConfig loadFrom(const QString& confPath);

    // The TLS settings every connection uses: the system's roots plus the configured CA file, peer
    // always verified.
    QSslConfiguration tlsConfiguration() const;
};

// A service URL is usable when it is secure (wss/https), or plain (ws/http) towards a loopback
// host only. Returns the reason it is not, or no value.
std::optional<QString> insecureUrlReason(const QUrl& url);

}  // namespace pv
