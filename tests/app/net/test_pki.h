#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace tovik::test {

// A throw-away certificate authority and a server certificate it signed, made fresh in memory.
struct TestPki {
    QSslCertificate authority;
    QSslCertificate server;
    QSslKey serverKey;
};

// The server certificate names `serverName` (subject and DNS subject alternative name).
TestPki makeTestPki(const QString& serverName);

} // namespace tovik::test
