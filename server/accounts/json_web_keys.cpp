/*
 * Reads a JWKS document into signing keys held as PEM public keys, and finds one by key id and
 * kind. Each RSA or P-256 entry goes from Base64 JSON fields through an OpenSSL parameter builder
 * to an EVP_PKEY and then to PEM. An entry refused by OpenSSL or by these checks is dropped, so
 * every stored key has a non-empty PEM.
 */
#include "server/accounts/json_web_keys.h"

#include "app/util/base64.h"
#include "app/util/format_error.h"
#include "app/util/json_reader.h"

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <memory>
#include <optional>

namespace pv::server {
namespace {

// One deleter for every OpenSSL type used here, so each unique_ptr frees its object with the
// matching OpenSSL free function.
struct Free {
    void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
};

std::optional<Bytes> field(const JsonReader& r, std::string_view key)
{
    const auto text = r.optionalString(key);
    // Absent, empty and non-Base64 fields all give nullopt, which leaves the key without PEM.
    if (!text || text->empty()) return std::nullopt;
    try {
        return base64::decode(*text);
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

// Builds a public key from OSSL parameters and writes it as PEM; "" when OpenSSL refuses it.
std::string pemFrom(const char* type, OSSL_PARAM_BLD* bld)
{
    std::unique_ptr<OSSL_PARAM, Free> params(OSSL_PARAM_BLD_to_param(bld));
    std::unique_ptr<EVP_PKEY_CTX, Free> ctx(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
    EVP_PKEY* raw = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
        EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0)
        return {};
    std::unique_ptr<EVP_PKEY, Free> key(raw);
    // RSA keys under 2048 bits are refused like malformed ones.
    if (std::string_view(type) == "RSA" && EVP_PKEY_get_bits(key.get()) < 2048) return {};
    std::unique_ptr<BIO, Free> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), key.get()) != 1) return {};
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The string copies the BIO's memory before bio frees it on return.
    return std::string(data, static_cast<std::size_t>(size));
}

std::string rsaPem(const Bytes& n, const Bytes& e)
{
    std::unique_ptr<OSSL_PARAM_BLD, Free> bld(OSSL_PARAM_BLD_new());
    // The big-endian bytes become BIGNUMs. The builder keeps pointers to them until pemFrom
    // converts it to parameters, so both must live to the end of this function.
    std::unique_ptr<BIGNUM, Free> bn(BN_bin2bn(n.data(), static_cast<int>(n.size()), nullptr));
    std::unique_ptr<BIGNUM, Free> be(BN_bin2bn(e.data(), static_cast<int>(e.size()), nullptr));
    if (!bld || !bn || !be || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, bn.get()) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, be.get()))
        return {};
    return pemFrom("RSA", bld.get());
}

std::string ecPem(const Bytes& x, const Bytes& y)
{
    if (x.size() != 32 || y.size() != 32) return {};
    // Uncompressed SEC1 point: 0x04 then X then Y, 65 bytes for P-256's 32-byte coordinates.
    Bytes point{0x04};
    point.insert(point.end(), x.begin(), x.end());
    point.insert(point.end(), y.begin(), y.end());
    std::unique_ptr<OSSL_PARAM_BLD, Free> bld(OSSL_PARAM_BLD_new());
    if (!bld || !OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, "P-256", 0) ||
        !OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()))
        return {};
    return pemFrom("EC", bld.get());
}

}  // namespace

JsonWebKeys JsonWebKeys::parse(std::string_view json)
{
    const Json doc = parseJsonObject(json);
    const JsonReader reader(doc);
    const Json* keys = reader.array("keys");
    if (!keys) throw FormatError("a JWKS document needs a \"keys\" array");
    JsonWebKeys out;
    for (const Json& item : *keys) {
        if (!item.is_object()) continue;
        try {
            const JsonReader k(item);
            // A key without "use" counts as a signing key; a key marked for any other use is
            // skipped.
            if (k.string("use", "sig") != "sig") continue;
            const std::string kty = k.string("kty");
            const std::string alg = k.string("alg");
            // The kind starts as rsa and becomes ecP256 only in the EC branch. An unsupported kty,
            // curve or alg leaves pem empty, and the key is dropped below.
            Key key{k.string("kid"), Kind::rsa, {}};
            if (kty == "RSA" && (alg.empty() || alg == "RS256")) {
                const auto n = field(k, "n"), e = field(k, "e");
                if (n && e) key.pem = rsaPem(*n, *e);
            } else if (kty == "EC" && k.string("crv") == "P-256" && (alg.empty() || alg == "ES256")) {
                key.kind = Kind::ecP256;
                const auto x = field(k, "x"), y = field(k, "y");
                if (x && y) key.pem = ecPem(*x, *y);
            }
            if (!key.pem.empty()) out.keys_.push_back(std::move(key));
        } catch (const FormatError&) {
            // One malformed key does not spoil the others.
        }
    }
    return out;
}

const JsonWebKeys::Key* JsonWebKeys::find(std::string_view kid, Kind kind) const
{
    const Key* found = nullptr;
    for (const Key& k : keys_) {
        if (k.kind != kind) continue;
        if (!kid.empty()) {
            // With a kid, the first key of that kind with that id is returned; if none matches,
            // the result is nullptr.
            if (k.kid == kid) return &k;
            continue;
        }
        // Without a kid, a key is returned only when exactly one of that kind exists: two RSA keys
        // and an empty kid give nullptr.
        if (found) return nullptr;  // ambiguous without an id
        found = &k;
    }
    return found;
}

}  // namespace pv::server
