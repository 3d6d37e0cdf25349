#pragma once

#include "app/util/json.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace pv::server {

// An identity provider for tests: an RSA and a P-256 key pair made here, their JWKS file, and
// id_tokens signed with them (or, to be refused, with keys of a stranger under the same key ids).
class TestIssuer final {
public:
    // Writes `dir`/jwks.json.
    TestIssuer(std::string issuer, std::string audience, const std::filesystem::path& dir);
    ~TestIssuer();
    TestIssuer(const TestIssuer&) = delete;
    TestIssuer& operator=(const TestIssuer&) = delete;

    const std::string& issuer() const { return issuer_; }
    const std::string& audience() const { return audience_; }
    const std::filesystem::path& jwksFile() const { return jwksFile_; }
    const std::string& jwksText() const { return jwks_; }

    // Claims of a fresh token for `subject`: iss, aud, sub, iat, exp (an hour after `nowSeconds`),
    // a verified e-mail.
    Json claims(const std::string& subject, std::int64_t nowSeconds) const;
    // Signed with RS256 (kid "rsa-1") or ES256 (kid "ec-1").
    std::string token(const Json& claims, const std::string& alg = "RS256") const;
    // Same header, another key: a bad signature.
    std::string forged(const Json& claims, const std::string& alg = "RS256") const;
    // HS256 with the RSA public key as the HMAC secret (the classic algorithm confusion).
    std::string hmacWithPublicKey(const Json& claims) const;
    // "alg": "none" and no signature.
    std::string unsigned_(const Json& claims) const;

private:
    struct Keys;
    std::string issuer_, audience_;
    std::filesystem::path jwksFile_;
    std::string jwks_;
    Keys* keys_;
};

}  // namespace pv::server
