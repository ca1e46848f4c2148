#pragma once

#include <QByteArray>
#include <QSslConfiguration>
#include <QStringList>

namespace gwsim {

// A throw-away certificate authority and a server certificate it signed, made at start so that
// nothing secret is ever committed. The client trusts the CA file; the server presents the leaf.
struct TlsIdentity {
    QByteArray caCertificatePem;
    QByteArray serverCertificatePem;
    QByteArray serverKeyPem;

    // `hostNames` become the leaf's DNS names; 127.0.0.1 and ::1 are always added as addresses.
    static TlsIdentity generate(const QStringList& hostNames);

    // What a listener presents: the leaf and its key, TLS 1.2 or later, no client certificates.
    QSslConfiguration serverConfiguration() const;
};

} // namespace gwsim
