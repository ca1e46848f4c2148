/*
 * Builds a small certificate chain with OpenSSL and hands it over as Qt types. makeTestPki first
 * creates a self-signed authority, then a server certificate signed with the authority's key, and
 * moves both through PEM text, which Qt can parse. Smart pointers own the OpenSSL objects, so a
 * step that fails a check throws without leaking them.
 */
#include "tests/app/net/test_pki.h"

#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace tovik::test {

namespace {

// The free function is a template argument, so the smart pointers carry no function pointer of
// their own.
template <auto Free> struct Deleter {
    template <typename T> void operator()(T* object) const { Free(object); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free>>;

void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test certificate: ") + what + " failed");
    }
}

KeyPtr newKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

void addExtension(X509* issuer, X509* subject, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Values such as "hash" and "keyid" are worked out from these two certificates, so the subject
    // needs its public key first and the issuer has to be the one that signs.
    X509V3_set_ctx(&context, issuer, subject, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, "extension");
    // X509_add_ext stores a copy, at the end because of -1, so the original is still ours to free.
    X509_add_ext(subject, extension, -1);
    X509_EXTENSION_free(extension);
}

CertPtr newCertificate(const char* commonName, long serial, EVP_PKEY* key) {
    CertPtr cert(X509_new());
    check(cert != nullptr, "certificate");
    // The version field counts from zero, so 2 means X.509 version 3, the one that allows
    // extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour ago until a day from now; the early start keeps a small clock difference
    // from making a fresh certificate not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    return cert;
}

QByteArray pem(X509* cert) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(bio.get(), cert) == 1, "PEM certificate");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The BIO owns the memory behind data, so the bytes are copied before it is freed on return.
    return QByteArray(data, static_cast<qsizetype>(size));
}

QByteArray pem(EVP_PKEY* key) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    // No cipher and no password are given, so the key is written unencrypted and QSslKey can read
    // it without a passphrase.
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "PEM key");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, static_cast<qsizetype>(size));
}

} // namespace

TestPki makeTestPki(const QString& serverName) {
    const KeyPtr authorityKey = newKey();
    const CertPtr authority = newCertificate("Tovik Test Authority", 1, authorityKey.get());
    // Issuer and subject are the same name, and the key that signs is the certificate's own, which
    // makes this the root of the chain.
    X509_set_issuer_name(authority.get(), X509_get_subject_name(authority.get()));
    addExtension(authority.get(), authority.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(authority.get(), authority.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // Has to be in place before the server certificate is built, because its authority key
    // identifier is taken from this one.
    addExtension(authority.get(), authority.get(), NID_subject_key_identifier, "hash");
    // Signing comes last since the signature covers the extensions too; a later change would
    // invalidate it. X509_sign returns the signature's size, so success is a positive number.
    check(X509_sign(authority.get(), authorityKey.get(), EVP_sha256()) > 0, "signing authority");

    const QByteArray name = serverName.toUtf8();
    const KeyPtr serverKey = newKey();
    const CertPtr server = newCertificate(name.constData(), 2, serverKey.get());
    X509_set_issuer_name(server.get(), X509_get_subject_name(authority.get()));
    addExtension(authority.get(), server.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(authority.get(), server.get(), NID_key_usage, "critical,digitalSignature");
    addExtension(authority.get(), server.get(), NID_ext_key_usage, "serverAuth");
    // Clients match host names against this extension: for "gateway.test" the value is
    // "DNS:gateway.test".
    addExtension(authority.get(), server.get(), NID_subject_alt_name, ("DNS:" + name).constData());
    addExtension(authority.get(), server.get(), NID_authority_key_identifier, "keyid:always");
    // The certificate carries the server's public key but is signed with the authority's private
    // key; that links the two.
    check(X509_sign(server.get(), authorityKey.get(), EVP_sha256()) > 0, "signing server");

    return {QSslCertificate(pem(authority.get())), QSslCertificate(pem(server.get())),
            QSslKey(pem(serverKey.get()), QSsl::Ec)};
}

} // namespace tovik::test
