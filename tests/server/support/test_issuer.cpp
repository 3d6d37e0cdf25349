/*
 * Generates RSA and P-256 key pairs with OpenSSL, publishes their public halves as a JWKS
 * document, and signs JWTs with libjwt for authentication tests. The constructor builds the JWKS
 * with key ids rsa-1 and ec-1 and writes it to disk. `token` signs with the matching private key.
 * `forged`, `hmacWithPublicKey` and `unsigned_` produce tokens under those same key ids that
 * should not verify. Each signing call exports the key to PEM afresh, because `sign` hands libjwt
 * the key as PEM bytes.
 */
#include "tests/server/support/test_issuer.h"

#include "app/util/base64.h"

#include <jwt.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <fstream>
#include <memory>
#include <stdexcept>

namespace pv::server {
namespace {

// JWKs use base64url without padding, so trailing '=' are cut; e.g. 32 bytes encode to 44
// characters with one '=', leaving 43.
std::string url64(ByteView bytes)
{
    std::string t = base64::encodeUrl(bytes);
    while (!t.empty() && t.back() == '=') t.pop_back();
    return t;
}

std::string url64(const std::string& text)
{
    return url64(toBytes(text));
}

// Reads a big-number key parameter as big-endian bytes. A width of 0 keeps its natural length;
// otherwise the value is left-padded with zeros, so a P-256 coordinate with leading zero bytes
// still takes 32.
Bytes bnParam(EVP_PKEY* key, const char* name, int width = 0)
{
    BIGNUM* bn = nullptr;
    if (!EVP_PKEY_get_bn_param(key, name, &bn)) throw std::runtime_error("key parameter");
    Bytes out(static_cast<std::size_t>(width ? width : BN_num_bytes(bn)));
    BN_bn2binpad(bn, out.data(), static_cast<int>(out.size()));
    BN_free(bn);
    return out;
}

std::string pem(EVP_PKEY* key, bool privateKey)
{
    // The PEM text is written into a memory BIO and read back from its buffer; private keys are
    // written unencrypted.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    const int ok = privateKey ? PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr)
                              : PEM_write_bio_PUBKEY(bio.get(), key);
    if (ok != 1) throw std::runtime_error("pem");
    char* data = nullptr;
    // The returned length bounds the copy, so the text needs no terminator.
    const long n = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(n));
}

std::string sign(const Json& claims, const std::string& alg, const std::string& kid, const std::string& key)
{
    jwt_t* jwt = nullptr;
    // The unique_ptr frees the token on every path, including each throw below.
    jwt_new(&jwt);
    std::unique_ptr<jwt_t, decltype(&jwt_free)> owner(jwt, &jwt_free);
    if (jwt_add_grants_json(jwt, claims.dump().c_str()) != 0) throw std::runtime_error("grants");
    // An empty kid leaves the header without one.
    if (!kid.empty()) jwt_add_header(jwt, "kid", kid.c_str());
    // `jwt_str_alg` maps the name to libjwt's algorithm, and the key is passed as raw bytes with
    // their length.
    if (jwt_set_alg(jwt, jwt_str_alg(alg.c_str()), reinterpret_cast<const unsigned char*>(key.data()),
                    static_cast<int>(key.size())) != 0)
        throw std::runtime_error("alg " + alg);
    // `jwt_encode_str` hands back allocated text, which is released with free once it has been
    // copied into the std::string.
    std::unique_ptr<char, decltype(&free)> text(jwt_encode_str(jwt), &free);
    if (!text) throw std::runtime_error("encode");
    return text.get();
}

}  // namespace

// The four keys are generated once per issuer; the stranger keys never appear in the JWKS, so
// signatures made with them cannot verify.
struct TestIssuer::Keys {
    EVP_PKEY* rsa = EVP_RSA_gen(2048);
    EVP_PKEY* ec = EVP_EC_gen("P-256");
    EVP_PKEY* strangerRsa = EVP_RSA_gen(2048);
    EVP_PKEY* strangerEc = EVP_EC_gen("P-256");
    ~Keys()
    {
        for (EVP_PKEY* k : {rsa, ec, strangerRsa, strangerEc}) EVP_PKEY_free(k);
    }
};

TestIssuer::TestIssuer(std::string issuer, std::string audience, const std::filesystem::path& dir)
    : issuer_(std::move(issuer)), audience_(std::move(audience)), jwksFile_(dir / "jwks.json"), keys_(new Keys)
{
    // The RSA entry carries modulus and exponent, and the EC entry carries the fixed-width x and y
    // coordinates of the public point.
    const Json jwks = {{"keys",
                        {{{"kty", "RSA"},
                          {"kid", "rsa-1"},
                          {"use", "sig"},
                          {"alg", "RS256"},
                          {"n", url64(bnParam(keys_->rsa, OSSL_PKEY_PARAM_RSA_N))},
                          {"e", url64(bnParam(keys_->rsa, OSSL_PKEY_PARAM_RSA_E))}},
                         {{"kty", "EC"},
                          {"kid", "ec-1"},
                          {"use", "sig"},
                          {"crv", "P-256"},
                          {"x", url64(bnParam(keys_->ec, OSSL_PKEY_PARAM_EC_PUB_X, 32))},
                          {"y", url64(bnParam(keys_->ec, OSSL_PKEY_PARAM_EC_PUB_Y, 32))}}}}};
    jwks_ = jwks.dump();
    std::filesystem::create_directories(dir);
    // The same text is kept in `jwks_` and written to the file, so `jwksText` and `jwks.json`
    // agree.
    std::ofstream(jwksFile_) << jwks_;
}

TestIssuer::~TestIssuer()
{
    delete keys_;
}

Json TestIssuer::claims(const std::string& subject, std::int64_t nowSeconds) const
{
    // exp is iat plus 3600 seconds (nowSeconds 1000 gives exp 4600), and the e-mail is built from
    // the subject.
    return {{"iss", issuer_},         {"aud", audience_},         {"sub", subject},
            {"iat", nowSeconds},      {"exp", nowSeconds + 3600}, {"email", subject + "@idp.example.test"},
            {"email_verified", true}, {"name", "Idp User"}};
}

std::string TestIssuer::token(const Json& claims, const std::string& alg) const
{
    // Any algorithm other than ES256 signs with the RSA key, so RS384 would also get kid rsa-1.
    return alg == "ES256" ? sign(claims, alg, "ec-1", pem(keys_->ec, true))
                          : sign(claims, alg, "rsa-1", pem(keys_->rsa, true));
}

std::string TestIssuer::forged(const Json& claims, const std::string& alg) const
{
    // Same algorithm and key id as `token`, but signed with the stranger key of the same type.
    return alg == "ES256" ? sign(claims, alg, "ec-1", pem(keys_->strangerEc, true))
                          : sign(claims, alg, "rsa-1", pem(keys_->strangerRsa, true));
}

std::string TestIssuer::hmacWithPublicKey(const Json& claims) const
{
    // The HMAC secret is the PEM text of the RSA public key, the same bytes a verifier could load
    // for rsa-1.
    return sign(claims, "HS256", "rsa-1", pem(keys_->rsa, false));
}

std::string TestIssuer::unsigned_(const Json& claims) const
{
    // Built by hand: a header with alg none, a base64url payload and an empty signature segment
    // after the final dot.
    return url64(Json({{"alg", "none"}, {"kid", "rsa-1"}}).dump()) + "." + url64(claims.dump()) + ".";
}

}  // namespace pv::server
