#pragma once

#include <QByteArray>
#include <QString>

namespace gwsim {

// Salted PBKDF2-HMAC-SHA256 for stored passwords, SHA-256 for stored sign-in tokens. Neither a
// password nor a token is ever kept in clear.
class PasswordHasher {
public:
    explicit PasswordHasher(int iterations) : _iterations(iterations) {}

    struct Hashed {
        QByteArray salt;
        QByteArray hash;
    };

    Hashed hash(const QString& password) const;
    bool verify(const QString& password, const QByteArray& salt, const QByteArray& hash) const;

    static QByteArray tokenDigest(const QString& token);
    // Hex text of `bytes` random bytes from the system's secure source.
    static QString randomHex(int bytes);

private:
    QByteArray derive(const QString& password, const QByteArray& salt) const;

    int _iterations;
};

} // namespace gwsim
