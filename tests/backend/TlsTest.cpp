// The service over TLS with a certificate made for the test.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>

#include "BackendFixture.h"

namespace Korvane::Backend::Testing {
namespace {

void WriteSelfSignedCertificate(const std::string& certPath, const std::string& keyPath) {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Starting a minute in the past keeps the certificate valid if the two sides' clocks differ
    // slightly; it ends an hour from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Using the subject as issuer and signing with the certificate's own key is what makes it
    // self-signed. The name must be filled in before it is copied here, and signing comes last
    // because it covers all the fields.
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
    FILE* c = std::fopen(certPath.c_str(), "w");
    PEM_write_X509(c, cert);
    std::fclose(c);
    FILE* k = std::fopen(keyPath.c_str(), "w");
    // No cipher and no password, so the key file is plain PEM and can be loaded without a prompt.
    PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(k);
    X509_free(cert);
    EVP_PKEY_free(key);
}

class TlsService : public BackendTest {};
INSTANTIATE_TEST_SUITE_P(Databases, TlsService, ::testing::Values(DatabaseKind::Sqlite), KindName);

TEST_P(TlsService, ServesOverTlsWithTheGivenCertificate) {
    ServerConfig c = Config();
    c.CertFile = dir.Path() + "/cert.pem";
    c.KeyFile = dir.Path() + "/key.pem";
    WriteSelfSignedCertificate(c.CertFile, c.KeyFile);
    Start(c);
    EXPECT_TRUE(server->Tls());
    std::string token = SignIn("tls-device");
    EXPECT_EQ(Credits(token), 500);
    EXPECT_EQ(TestClient(port, false).Call("GET", Api::Routes::Health).status, -1);  // plain HTTP gets nothing

    // Several requests on one kept-alive TLS connection.
    httplib::SSLClient kept("127.0.0.1", port);
    // As in TestClient, the self-signed certificate would otherwise fail verification and no
    // request would get through.
    kept.enable_server_certificate_verification(false);
    kept.set_keep_alive(true);
    for (int i = 0; i < 3; ++i) {
        auto res = kept.Get(Api::Routes::Health);
        // Stops at the first failed request, because reading the status of an empty result is not
        // allowed.
        ASSERT_TRUE(res) << i;
        EXPECT_EQ(res->status, 200) << i;
    }
}

TEST_P(TlsService, MissingCertificateFailsToStart) {
    ServerConfig c = Config();
    c.CertFile = dir.Path() + "/none.pem";
    c.KeyFile = dir.Path() + "/none.key";
    BackendServer s(c, storage);
    EXPECT_THROW(s.Start(), std::runtime_error);
    // With only the certificate path set, the start must fail too, rather than fall back to plain
    // HTTP.
    c.KeyFile.clear();
    BackendServer half(c, storage);
    EXPECT_THROW(half.Start(), std::runtime_error);
}

}  // namespace
}  // namespace Korvane::Backend::Testing
