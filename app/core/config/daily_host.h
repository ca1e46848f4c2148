#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace tovik {

// The host name of the day derived from the configuration's seed: HMAC-MD5 of the local date
// (yyyyMMdd) keyed by the seed, base32 in lower case, the first 12 characters and ".com".
QString dailyHostname(const QByteArray& seed, const QDateTime& when);

// Nothing when the seed text is empty or not hexadecimal.
std::optional<QString> dailyHostnameFromHexSeed(const QString& seedHex, const QDateTime& when);

// RFC 4648 base32 with the lower-case alphabet and no padding.
QString base32LowerNoPadding(const QByteArray& bytes);

} // namespace tovik
