#include "testsupport/TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace testsupport {

namespace {

constexpr long kValidBeforeSeconds = 24 * 3600;
constexpr long kValidAfterSeconds = 7 * 24 * 3600;

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr) return false;
    const bool added = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return added;
}

// A certificate for the key named cn, signed by issuer (itself when issuer is null).
Cert MakeCertificate(EVP_PKEY* key, const char* cn, long serial, X509* issuerCert, EVP_PKEY* issuerKey,
                     bool ca, const std::string& subjectAltName) {
    Cert cert(X509_new());
    if (!cert) return nullptr;
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -kValidBeforeSeconds);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValidAfterSeconds);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1,
                               0);
    X509* issuer = issuerCert ? issuerCert : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer));
    if (!AddExtension(cert.get(), issuer, NID_basic_constraints, ca ? "critical,CA:TRUE" : "CA:FALSE"))
        return nullptr;
    if (ca && !AddExtension(cert.get(), issuer, NID_key_usage, "critical,keyCertSign,cRLSign"))
        return nullptr;
    if (!subjectAltName.empty() &&
        !AddExtension(cert.get(), issuer, NID_subject_alt_name, subjectAltName.c_str()))
        return nullptr;
    if (X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0) return nullptr;
    return cert;
}

bool WritePem(const std::string& path, EVP_PKEY* key, X509* cert) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    bool ok = true;
    if (key) ok = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (ok && cert) ok = PEM_write_X509(f, cert) == 1;
    return std::fclose(f) == 0 && ok;
}

} // namespace

bool MakeTestCertificates(const std::string& folder, const std::string& name,
                          const std::string& subjectAltName, bool selfSigned, TestCertificateFiles* out) {
    Key caKey(EVP_EC_gen("P-256"));
    Key serverKey(EVP_EC_gen("P-256"));
    if (!caKey || !serverKey) return false;
    Cert ca = MakeCertificate(caKey.get(), "Trovela test authority", 1, nullptr, nullptr, true, "");
    if (!ca) return false;
    Cert server = selfSigned ? MakeCertificate(serverKey.get(), "Trovela test server", 2, nullptr, nullptr,
                                               false, subjectAltName)
                             : MakeCertificate(serverKey.get(), "Trovela test server", 2, ca.get(),
                                               caKey.get(), false, subjectAltName);
    if (!server) return false;
    out->caCertificate = folder + "/" + name + "-ca.pem";
    out->serverKeyAndCertificate = folder + "/" + name + "-server.pem";
    return WritePem(out->caCertificate, nullptr, ca.get()) &&
           WritePem(out->serverKeyAndCertificate, serverKey.get(), server.get());
}

} // namespace testsupport
