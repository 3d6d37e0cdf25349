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

// An identity provider whose id_tokens the account service accepts for POST /v1/auth/oauth/<provider>.
struct OAuthIssuer {
    std::string provider;  // "google" or "apple"
    std::string issuer;    // the exact "iss" of its tokens
    std::string audience;  // the client ID the tokens must be issued for ("aud")
    std::string jwks;      // its signing keys: an https:// URL or a JWKS file

    bool operator==(const OAuthIssuer&) const = default;
};

// Everything the service is started with, after the command line, the environment and the TOML
// file have been merged and checked.
struct ServerConfig {
    std::string listenHost = "127.0.0.1";  // numeric IPv4 or IPv6 address
    std::uint16_t listenPort = 8443;
    std::string dbPath;    // a SQLite file, or a postgresql:// URL (several nodes share one)
    int dbPoolSize = 4;    // database connections and store threads (signaling's store work runs there)
    std::string redisUrl;  // redis://host:port: this node is one of several (who is online where)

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
    std::chrono::seconds idleTimeout{60};           // a socket silent this long is closed
    std::size_t maxFrameBytes = 256 * 1024;         // larger frames close the socket (1009)
    double messagesPerSecond = 20;                  // sustained rate of one socket
    double messageBurst = 200;                      // short bursts above the rate (ICE candidates, SDP)
    std::size_t maxPresenceIds = 1000;              // IDs of one subscription
    int connectAttemptsPerMinute = 5;               // from one device to one host
    std::chrono::milliseconds sweepInterval{5000};  // expired requests, sessions, limiter entries

    // Accounts.
    std::chrono::seconds accessTokenTtl{15 * 60};
    std::chrono::seconds refreshTokenTtl{30 * 86400};
    std::uint32_t argon2MemoryKiB = 64 * 1024;
    std::uint32_t argon2Iterations = 3;
    std::uint32_t argon2Parallelism = 1;
    std::string dataKeyFile;  // the key that seals TOTP secrets; created when missing
    std::vector<OAuthIssuer> oauthIssuers;
    std::string oauthCaFile;        // extra authorities for JWKS URLs
    int registrationsPerHour = 10;  // from one client address
    int apiThreads = 2;             // threads of the account API (password hashing runs there)
};

// "host:port" or "[v6]:port"; "localhost" stands for 127.0.0.1. False when it does not parse.
bool parseListenAddress(const std::string& text, std::string& host, std::uint16_t& port);
// 127.0.0.0/8 and ::1.
bool isLoopbackAddress(const std::string& numericHost);

}  // namespace pv::server
