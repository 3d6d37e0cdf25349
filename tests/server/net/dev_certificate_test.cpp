/*
 * Checks the development certificates that DevCertificate::ensure creates in a directory: a CA, a
 * server certificate and an owner-only key. OpenSSL checks that the server certificate chains to
 * that CA for the host name localhost and the address 127.0.0.1. A second call leaves both files
 * byte for byte as they were, and a deleted server certificate is issued again while the CA file
 * stays unchanged.
 */
#include "server/net/dev_certificate.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace pv::server {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

X509* readCert(const fs::path& p)
{
    FILE* f = std::fopen(p.c_str(), "r");
    X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    return cert;
}

TEST(DevCertificateTest, IssuesALocalhostCertificateOnceAndReusesIt)
{
    // The process ID keeps separate test runs apart, and remove_all clears anything an earlier run
    // left behind, so the first ensure starts with no files.
    const fs::path dir = fs::temp_directory_path() / ("pv-devcert-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const DevCertificate first = DevCertificate::ensure(dir);
    EXPECT_EQ(fs::status(first.keyFile).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);

    // The server certificate chains to the CA and names localhost and 127.0.0.1.
    X509* ca = readCert(first.caFile);
    X509* leaf = readCert(first.certFile);
    ASSERT_TRUE(ca && leaf);
    X509_STORE* store = X509_STORE_new();
    X509_STORE_add_cert(store, ca);
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    X509_STORE_CTX_init(ctx, store, leaf, nullptr);
    // The host name is set on the verify context, so X509_verify_cert succeeds only if the
    // certificate both chains to the CA and names localhost.
    X509_VERIFY_PARAM_set1_host(X509_STORE_CTX_get0_param(ctx), "localhost", 0);
    EXPECT_EQ(X509_verify_cert(ctx), 1) << X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx));
    EXPECT_EQ(X509_check_ip_asc(leaf, "127.0.0.1", 0), 1);
    // An address not written into the certificate must not match, so the match above comes from
    // the certificate's own entries.
    EXPECT_NE(X509_check_ip_asc(leaf, "10.0.0.1", 0), 1);
    X509_STORE_CTX_free(ctx);
    X509_STORE_free(store);
    X509_free(ca);
    X509_free(leaf);

    const std::string caText = slurp(first.caFile), certText = slurp(first.certFile);
    const DevCertificate second = DevCertificate::ensure(dir);
    EXPECT_EQ(slurp(second.caFile), caText);
    EXPECT_EQ(slurp(second.certFile), certText);

    // A lost server certificate is issued again from the same CA.
    fs::remove(first.certFile);
    // The CA text must stay as it was while the server certificate text changes, so the new
    // certificate comes from the kept CA and is not a copy of the lost one.
    DevCertificate::ensure(dir);
    EXPECT_EQ(slurp(first.caFile), caText);
    EXPECT_NE(slurp(first.certFile), certText);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace pv::server
