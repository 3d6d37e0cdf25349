/*
 * Verifies OpenID Connect id_tokens. verify splits the token and reads alg, kid and the claimed
 * issuer from its unsigned parts, only to choose an issuer source and a key. It then lets libjwt
 * check the signature against that key's PEM, and checks the claims that libjwt returns. Each
 * Source holds one configured issuer with its own mutex and cached key set. keysOf reloads that
 * cache by age or on demand and hands out shared pointers, so a running verification keeps its
 * keys while another thread replaces them. Every refusal goes through invalid, which throws a 401.
 */
#include "server/accounts/oauth_verifier.h"

#include "app/util/base64.h"
#include "app/util/format_error.h"
#include "app/util/json_reader.h"
#include "server/accounts/api_error.h"

#include <jwt.h>

#include <fstream>
#include <sstream>

namespace pv::server {
namespace {

constexpr std::int64_t kLeewaySeconds = 60;
constexpr std::int64_t kCacheMs = 3600'000;
// kCacheMs is the age at which keys are reloaded. kRefetchMs is the least time between two load
// attempts, whether they succeeded or failed.
constexpr std::int64_t kRefetchMs = 60'000;

[[noreturn]] void invalid(const std::string& why)
{
    throw ApiError(401, "invalid_token", "id_token refused: " + why);
}

// A Base64 or JSON failure in a token part becomes a 401 refusal instead of escaping as a
// FormatError.
Json decodePart(std::string_view part)
{
    try {
        const Bytes raw = base64::decode(part);
        return parseJsonObject(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
    } catch (const FormatError&) {
        invalid("malformed token");
    }
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// "aud" may be a single string or an array; one matching string in the array is enough.
bool audienceMatches(const Json& aud, const std::string& expected)
{
    if (aud.is_string()) return aud.get<std::string>() == expected;
    if (!aud.is_array()) return false;
    for (const Json& a : aud)
        if (a.is_string() && a.get<std::string>() == expected) return true;
    return false;
}

struct JwtFree {
    void operator()(jwt_t* j) const { jwt_free(j); }
};

}  // namespace

struct OAuthVerifier::Source {
    OAuthIssuer config;
    std::mutex mutex;
    std::shared_ptr<const JsonWebKeys> keys;
    std::int64_t loadedAtMs = 0;
    std::int64_t triedAtMs = 0;
};

// Each Source sits behind a unique_ptr because it holds a std::mutex, which cannot be moved when
// the vector grows.
OAuthVerifier::OAuthVerifier(std::vector<OAuthIssuer> issuers, Fetch fetch, const ServerClock& clock)
    : fetch_(std::move(fetch)), clock_(clock)
{
    for (auto& issuer : issuers) {
        auto source = std::make_unique<Source>();
        source->config = std::move(issuer);
        sources_.push_back(std::move(source));
    }
}

OAuthVerifier::~OAuthVerifier() = default;

bool OAuthVerifier::configured(std::string_view provider) const
{
    for (const auto& s : sources_)
        if (s->config.provider == provider) return true;
    return false;
}

// Returns the cached keys unless they are an hour old or a refresh is asked for. Even then it
// tries at most once a minute per source, because triedAtMs is set before the attempt whether or
// not it succeeds. While no keys have ever loaded, every call may try. Example: a refresh asked 30
// s after the last attempt returns the old set unchanged.
std::shared_ptr<const JsonWebKeys> OAuthVerifier::keysOf(Source& source, bool refresh)
{
    const std::int64_t now = clock_.steadyMs();
    std::lock_guard lock(source.mutex);
    const bool stale = !source.keys || now - source.loadedAtMs >= kCacheMs;
    const bool mayTry = !source.keys || now - source.triedAtMs >= kRefetchMs;
    if ((stale || refresh) && mayTry) {
        source.triedAtMs = now;
        const std::string& where = source.config.jwks;
        try {
            const std::string text = where.rfind("https://", 0) == 0 ? fetch_(where) : readFile(where);
            source.keys = std::make_shared<const JsonWebKeys>(JsonWebKeys::parse(text));
            source.loadedAtMs = now;
        } catch (const std::exception& e) {
            // Keys fetched before stay in use while the issuer cannot be reached.
            if (!source.keys)
                throw ApiError(502, "oauth_unavailable",
                               "the keys of " + source.config.issuer + " cannot be loaded: " + e.what());
        }
    }
    return source.keys;
}

ExternalIdentity OAuthVerifier::verify(std::string_view provider, const std::string& idToken)
{
    if (!configured(provider))
        throw ApiError(501, "oauth_not_configured",
                       "Sign-in with " + std::string(provider) + " is not configured on this server.");

    const auto dot1 = idToken.find('.');
    const auto dot2 = dot1 == std::string::npos ? dot1 : idToken.find('.', dot1 + 1);
    // The token must have exactly two dots, giving header, payload and signature.
    if (dot2 == std::string::npos || idToken.find('.', dot2 + 1) != std::string::npos) invalid("malformed token");
    const Json header = decodePart(std::string_view(idToken).substr(0, dot1));
    const Json unverified = decodePart(std::string_view(idToken).substr(dot1 + 1, dot2 - dot1 - 1));

    // These values come from unverified parts. They only pick the source and the key; the issuer
    // is checked again on the claims returned after the signature check.
    std::string alg, kid, claimedIssuer;
    try {
        const JsonReader h(header);
        alg = h.string("alg");
        kid = h.string("kid");
        claimedIssuer = JsonReader(unverified).string("iss");
    } catch (const FormatError&) {
        invalid("malformed token");
    }
    // Only asymmetric algorithms: a token must never choose how it is checked.
    JsonWebKeys::Kind kind;
    jwt_alg_t expectedAlg;
    if (alg == "RS256") {
        kind = JsonWebKeys::Kind::rsa;
        expectedAlg = JWT_ALG_RS256;
    } else if (alg == "ES256") {
        kind = JsonWebKeys::Kind::ecP256;
        expectedAlg = JWT_ALG_ES256;
    } else {
        invalid("unsupported algorithm");
    }

    Source* source = nullptr;
    for (const auto& s : sources_)
        if (s->config.provider == provider && s->config.issuer == claimedIssuer) source = s.get();
    if (!source) invalid("unknown issuer");

    // Cached keys are tried first. On a miss a refresh is forced, which keysOf still limits to one
    // attempt a minute.
    auto keys = keysOf(*source, false);
    const JsonWebKeys::Key* key = keys ? keys->find(kid, kind) : nullptr;
    if (!key) {
        keys = keysOf(*source, true);  // the issuer may have rotated its keys
        key = keys ? keys->find(kid, kind) : nullptr;
    }
    if (!key) invalid("unknown signing key");

    jwt_t* raw = nullptr;
    const int rc = jwt_decode(&raw, idToken.c_str(), reinterpret_cast<const unsigned char*>(key->pem.data()),
                              static_cast<int>(key->pem.size()));
    std::unique_ptr<jwt_t, JwtFree> jwt(raw);
    // The algorithm of the decoded token must equal the one chosen from the header, so a key is
    // used only with the algorithm of its own kind.
    if (rc != 0 || !jwt || jwt_get_alg(jwt.get()) != expectedAlg) invalid("bad signature");

    std::unique_ptr<char, decltype(&free)> grantsText(jwt_get_grants_json(jwt.get(), nullptr), &free);
    if (!grantsText) invalid("malformed token");
    // Parsing without a callback and with exceptions off gives a discarded value instead of
    // throwing, and is_object rejects it.
    const Json claims = Json::parse(grantsText.get(), nullptr, false);
    if (!claims.is_object()) invalid("malformed token");

    // Claims are in whole seconds. With exp = 1000 and the 60-second leeway, a token still passes
    // at now = 1059 and is refused from 1060.
    const std::int64_t now = clock_.wallMs() / 1000;
    try {
        const JsonReader c(claims);
        if (c.string("iss") != source->config.issuer) invalid("unknown issuer");
        if (!c.value("aud") || !audienceMatches(*c.value("aud"), source->config.audience)) invalid("wrong audience");
        const auto exp = c.optionalInteger("exp");
        // "exp" is required; "nbf" and "iat" are checked only when present.
        if (!exp || now >= *exp + kLeewaySeconds) invalid("expired");
        if (const auto nbf = c.optionalInteger("nbf"); nbf && now + kLeewaySeconds < *nbf) invalid("not yet valid");
        if (const auto iat = c.optionalInteger("iat"); iat && now + kLeewaySeconds < *iat)
            invalid("issued in the future");

        ExternalIdentity id;
        id.issuer = source->config.issuer;
        id.subject = c.text("sub");
        if (id.subject.empty()) invalid("no subject");
        const Json* verified = c.value("email_verified");
        // email_verified counts if it is the boolean true or the string "true". Otherwise the
        // email is left out of the identity.
        const bool emailVerified = verified && ((verified->is_boolean() && verified->get<bool>()) ||
                                                (verified->is_string() && verified->get<std::string>() == "true"));
        if (auto email = c.optionalString("email"); email && !email->empty() && emailVerified) id.email = email;
        id.name = c.string("name");
        return id;
    } catch (const FormatError& e) {
        // A claim that JsonReader rejects, for example a required one that is missing or has the
        // wrong type, becomes a 401 naming the reader's message.
        invalid(std::string("malformed claims (") + e.what() + ")");
    }
}

}  // namespace pv::server
