/*
 * Creates a short-lived certificate chain with OpenSSL and turns it into PEM text that Qt can
 * load. generate makes one key for a self-signed CA and another for the server certificate which
 * that CA signs. newCertificate fills the fields both share; generate then adds issuer and
 * extensions, and signs last because the signature covers them all. The CA key is not part of the
 * result and is freed when generate returns, so the same CA cannot sign anything later. Failures
 * caught on the way are thrown as std::runtime_error, and the smart pointers release the OpenSSL
 * objects.
 */
#include "tools/gateway-sim/src/tls_identity.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace gwsim {

namespace {

// The free function is a template argument, so the deleter carries no state. It must return void,
// which is why BioPtr names BIO_free_all: BIO_free returns an int and would not match.
template <typename T, void (*Free)(T*)> struct Deleter {
    void operator()(T* pointer) const { Free(pointer); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

// Only exactly 1 passes, because OpenSSL calls may report failure as 0 or as a negative number.
// X509_sign returns the signature's length instead, so its callers map it to 1 or 0 first.
void check(int ok, const char* what) {
    if (ok != 1) {
        throw std::runtime_error(std::string("TLS identity: ") + what);
    }
}

KeyPtr newKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key) {
        throw std::runtime_error("TLS identity: key generation failed");
    }
    return key;
}

// The context lets the extension text refer to real certificates: "hash" reads the subject's
// public key and "keyid" reads the issuer's key identifier. Both must therefore be set before the
// extension that needs them.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) {
        throw std::runtime_error("TLS identity: bad extension");
    }
    // X509_add_ext stores a copy, so the local extension is freed here, before check has a chance
    // to throw.
    const int ok = X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
    check(ok, "add extension");
}

// Leaves out issuer, extensions and signature, which the caller must add in that order.
CertPtr newCertificate(EVP_PKEY* subjectKey, const char* commonName) {
    CertPtr cert(X509_new());
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    check(X509_set_version(cert.get(), 2), "version");
    unsigned char serial[16];
    check(RAND_bytes(serial, sizeof serial), "serial");
    // Clearing the top bit (0xff becomes 0x7f) keeps the number within 16 bytes when encoded; a
    // set bit would need an extra leading zero to stay positive.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    // Valid from an hour ago so that small clock differences do not matter.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    // Counted from now, not from the start of validity, so the whole span is seven days and one
    // hour.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    check(X509_set_pubkey(cert.get(), subjectKey), "public key");
    X509_NAME* name = X509_get_subject_name(cert.get());
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0),
          "subject");
    return cert;
}

QByteArray certificatePem(X509* cert) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(bio.get(), cert), "write certificate");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The memory belongs to the BIO, so the bytes are copied before bio is freed on return.
    return QByteArray(data, size);
}

QByteArray keyPem(EVP_PKEY* key) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    // No cipher or passphrase is given, so the key is written unencrypted and serverConfiguration
    // can load it without one.
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr),
          "write key");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, size);
}

} // namespace

TlsIdentity TlsIdentity::generate(const QStringList& hostNames) {
    KeyPtr caKey = newKey();
    CertPtr ca = newCertificate(caKey.get(), "Gateway simulator test CA");
    // Using its own subject as issuer makes the CA self-signed.
    check(X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get())), "issuer");
    addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // Has to be on the CA before the leaf is built, because the leaf's authority key identifier is
    // copied from it.
    addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0 ? 1 : 0, "sign CA");

    KeyPtr serverKey = newKey();
    // Kept in a named variable so that the pointer passed to newCertificate stays valid during the
    // call.
    const QByteArray commonName =
        (hostNames.isEmpty() ? QString("localhost") : hostNames.first()).toUtf8();
    CertPtr leaf = newCertificate(serverKey.get(), commonName.constData());
    check(X509_set_issuer_name(leaf.get(), X509_get_subject_name(ca.get())), "issuer");
    QStringList names;
    for (const QString& host : hostNames) {
        names << QStringLiteral("DNS:") + host;
    }
    names << QStringLiteral("IP:127.0.0.1") << QStringLiteral("IP:::1");
    const QByteArray altNames = names.join(',').toUtf8();
    addExtension(leaf.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(leaf.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
    addExtension(leaf.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    addExtension(leaf.get(), ca.get(), NID_subject_alt_name, altNames.constData());
    addExtension(leaf.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
    check(X509_sign(leaf.get(), caKey.get(), EVP_sha256()) > 0 ? 1 : 0, "sign server");

    return {certificatePem(ca.get()), certificatePem(leaf.get()), keyPem(serverKey.get())};
}

QSslConfiguration TlsIdentity::serverConfiguration() const {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(serverCertificatePem, QSsl::Pem));
    // The algorithm must match the P-256 key made by newKey; QSslKey would not load it as RSA.
    configuration.setPrivateKey(QSslKey(serverKeyPem, QSsl::Ec, QSsl::Pem));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    return configuration;
}

} // namespace gwsim
