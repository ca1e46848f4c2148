/*
 * Turns the seed and a calendar day into a host name, from the hex check through HMAC-MD5 to
 * base32 text.
 */
#include "app/core/config/daily_host.h"

#include "app/core/crypto/crypto_helpers.h"

#include <QRegularExpression>

namespace tovik {

QString base32LowerNoPadding(const QByteArray& bytes) {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz234567";
    QString out;
    // Rounded up: a 16-byte digest is 128 bits, so 132 / 5 gives 26 characters.
    out.reserve((bytes.size() * 8 + 4) / 5);
    quint32 buffer = 0;
    int bits = 0;
    for (const char byte : bytes) {
        // At most 4 bits wait from the byte before, so the bits shifted out at the top have
        // already been written.
        buffer = (buffer << 8) | static_cast<quint8>(byte);
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out.append(QLatin1Char(kAlphabet[(buffer >> bits) & 0x1f]));
        }
    }
    if (bits > 0) {
        // The last bits are padded with zeros on the right: 128 bits leave 3 after 25 characters,
        // shifted by 2.
        out.append(QLatin1Char(kAlphabet[(buffer << (5 - bits)) & 0x1f]));
    }
    return out;
}

QString dailyHostname(const QByteArray& seed, const QDateTime& when) {
    const QString date = when.toLocalTime().date().toString(QStringLiteral("yyyyMMdd"));
    const QByteArray digest = crypto::hmacMd5(seed, date.toUtf8());
    return base32LowerNoPadding(digest).left(12) + QStringLiteral(".com");
}

std::optional<QString> dailyHostnameFromHexSeed(const QString& seedHex, const QDateTime& when) {
    // Checked here because `fromHex` skips characters that are not hex instead of failing.
    static const QRegularExpression hexText(QStringLiteral("^(?:[0-9a-fA-F]{2})+$"));
    if (seedHex.isEmpty() || !hexText.match(seedHex).hasMatch()) {
        return std::nullopt;
    }
    return dailyHostname(QByteArray::fromHex(seedHex.toLatin1()), when);
}

} // namespace tovik
