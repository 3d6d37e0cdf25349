/*
 * Creates or reuses a development TLS set in one folder: a self-signed CA and a localhost server
 * certificate signed by it, each with a PEM key. ensure loads what is on disk, makes a new CA when
 * its certificate or key file is missing, and makes a new server certificate when it is missing,
 * expires within a week or was not issued by the current CA. OpenSSL handles and FILEs are owned
 * by unique_ptrs with the Free deleter, and every file goes through writeFile so it is replaced
 * whole. Errors throw runtime_error prefixed "dev certificate: ".
 */
#include "server/net/dev_certificate.h"

#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

namespace pv::server {
namespace fs = std::filesystem;
namespace {

// One deleter type for every OpenSSL handle and FILE here; the overload is chosen by the pointer
// type.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
    void operator()(FILE* f) const { std::fclose(f); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Free>;
using CertPtr = std::unique_ptr<X509, Free>;

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error("dev certificate: " + what);
}

KeyPtr newKey()
{
    // Both the CA and the server certificate use EC keys on the P-256 curve.
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key) fail("key generation failed");
    return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The issuer and subject are set so that "hash" and "keyid:always" can read the right public
    // keys; for a self-signed certificate both are the certificate itself.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) fail(std::string("extension ") + value);
    // X509_add_ext stores its own copy, so the local extension is freed right after.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate for `key`, signed by `issuerKey` (itself when issuer is null).
CertPtr makeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long days, bool ca)
{
    CertPtr cert(X509_new());
    // Version value 2 means X.509 v3, which the extensions below require.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) fail("random serial");
    // Clearing the top bit keeps the 128-bit random serial a positive integer.
    serial[0] &= 0x7f;
    std::unique_ptr<BIGNUM, Free> bn(BN_bin2bn(serial, sizeof serial, nullptr));
    BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get()));
    // notBefore is set an hour in the past, so a client whose clock runs slightly behind accepts
    // the certificate at once.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    // Validity is days times 86400 seconds: 3650 days for the CA, 825 for the server certificate.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 86400L);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Peraview development"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // With no issuer the certificate names itself as issuer and is signed with its own key.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    if (ca) {
        // pathlen:0 lets this CA sign end-entity certificates only, not further CAs.
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
    }
    // SHA-256 with the issuer's key, or with the certificate's own key when it is self-signed.
    if (X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0) fail("signing failed");
    return cert;
}

// Written to a temporary file first and renamed, so a crash never leaves half a file.
template <class WriteFn>
void writeFile(const fs::path& path, mode_t mode, WriteFn write)
{
    // The temporary file sits next to the target, so the rename swaps it in as one step within the
    // same folder.
    const fs::path tmp = path.string() + ".tmp";
    // mode is applied when the file is created: 0600 for keys, 0644 for certificates.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) fail("cannot write " + tmp.string());
    std::unique_ptr<FILE, Free> f(::fdopen(fd, "w"));
    // If fdopen fails the descriptor is still open and is closed here; once it succeeds, the FILE
    // owns it.
    if (!f) {
        ::close(fd);
        fail("cannot write " + tmp.string());
    }
    if (!write(f.get())) fail("cannot write " + tmp.string());
    // fflush moves the stdio buffer to the descriptor and fsync puts the data on disk before the
    // rename exposes the file.
    if (std::fflush(f.get()) != 0 || ::fsync(fd) != 0) fail("cannot write " + tmp.string());
    // The file is closed before the rename.
    f.reset();
    fs::rename(tmp, path);
}

KeyPtr readKey(const fs::path& path)
{
    std::unique_ptr<FILE, Free> f(std::fopen(path.c_str(), "r"));
    if (!f) fail("cannot read " + path.string());
    KeyPtr key(PEM_read_PrivateKey(f.get(), nullptr, nullptr, nullptr));
    if (!key) fail("cannot read key " + path.string());
    return key;
}

CertPtr readCert(const fs::path& path)
{
    std::unique_ptr<FILE, Free> f(std::fopen(path.c_str(), "r"));
    // A missing or unparsable certificate returns null, which ensure takes as a reason to
    // regenerate, whereas readKey throws.
    if (!f) return nullptr;
    return CertPtr(PEM_read_X509(f.get(), nullptr, nullptr, nullptr));
}

bool expiresWithinAWeek(X509* cert)
{
    // X509_cmp_time returns 0 on error and a negative value when notAfter is not later than now
    // plus 7 days, so both cases count as expiring.
    const time_t inAWeek = time(nullptr) + 7 * 86400;
    return X509_cmp_time(X509_get0_notAfter(cert), const_cast<time_t*>(&inAWeek)) <= 0;
}

}  // namespace

DevCertificate DevCertificate::ensure(const fs::path& dir)
{
    std::error_code ec;
    // The folder is created as needed and then limited to its owner; an error from that
    // permissions call is ignored.
    fs::create_directories(dir, ec);
    if (ec) fail("cannot create " + dir.string() + ": " + ec.message());
    fs::permissions(dir, fs::perms::owner_all, ec);

    DevCertificate out{dir / "ca.pem", dir / "server.pem", dir / "server-key.pem"};
    const fs::path caKeyFile = dir / "ca-key.pem";

    CertPtr ca = readCert(out.caFile);
    KeyPtr caKey;
    // The CA is reused only when its certificate parses and its key file exists; a key file that
    // does not parse throws.
    if (ca && fs::exists(caKeyFile)) {
        caKey = readKey(caKeyFile);
    } else {
        caKey = newKey();
        ca = makeCert(caKey.get(), "Peraview development CA", nullptr, nullptr, 3650, true);
        writeFile(caKeyFile, 0600, [&](FILE* f) {
            return PEM_write_PrivateKey(f, caKey.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
        });
        writeFile(out.caFile, 0644, [&](FILE* f) { return PEM_write_X509(f, ca.get()) == 1; });
        // A new CA means the old server certificate can no longer chain to it, so it is removed
        // and remade below.
        fs::remove(out.certFile, ec);
    }

    CertPtr leaf = readCert(out.certFile);
    // The server certificate is kept only if its file parses, its key file exists, it lasts beyond
    // a week and the current CA issued it.
    const bool leafUsable = leaf && fs::exists(out.keyFile) && !expiresWithinAWeek(leaf.get()) &&
                            X509_check_issued(ca.get(), leaf.get()) == X509_V_OK;
    if (!leafUsable) {
        KeyPtr key = newKey();
        leaf = makeCert(key.get(), "localhost", ca.get(), caKey.get(), 825, false);
        writeFile(out.keyFile, 0600, [&](FILE* f) {
            return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
        });
        writeFile(out.certFile, 0644,
                  [&](FILE* f) { return PEM_write_X509(f, leaf.get()) == 1 && PEM_write_X509(f, ca.get()) == 1; });
    }
    return out;
}

}  // namespace pv::server
