#pragma once

#include "server/log/server_log.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace pv::server {

enum class TlsMode {
    files,    // a certificate chain and key given by the operator
    devCert,  // a self-signed CA and server certificate generated once in a folder
    plain,    // no TLS: loopback addresses only
};

// Everything the service is started with, after the command line, the environment and the TOML
// file have been merged and checked.
struct ServerConfig {
    std::string listenHost = "127.0.0.1";  // numeric IPv4 or IPv6 address
    std::uint16_t listenPort = 8443;
    std::string dbPath;

    TlsMode tlsMode = TlsMode::plain;
    std::string tlsCert;     // PEM chain (files)
    std::string tlsKey;      // PEM key (files)
    std::string devCertDir;  // devCert

    std::vector<std::string> stunUrls;
    std::vector<std::string> turnUrls;
    std::string turnSecret;  // shared with the TURN server; never logged
    std::chrono::seconds turnCredentialTtl{86400};

    LogLevel logLevel = LogLevel::info;
    int threads = 2;

    // Limits.
    std::chrono::seconds idleTimeout{60};    // a socket silent this long is closed
    std::size_t maxFrameBytes = 256 * 1024;  // larger frames close the socket (1009)
    double messagesPerSecond = 20;           // sustained rate of one socket
    double messageBurst = 200;               // short bursts above the rate (ICE candidates, SDP)
    std::size_t maxPresenceIds = 1000;       // IDs of one subscription
    int connectAttemptsPerMinute = 5;        // from one device to one host
};

// "host:port" or "[v6]:port"; "localhost" stands for 127.0.0.1. False when it does not parse.
bool parseListenAddress(const std::string& text, std::string& host, std::uint16_t& port);
// 127.0.0.0/8 and ::1.
bool isLoopbackAddress(const std::string& numericHost);

}  // namespace pv::server
