#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace proto {

// Strict UTF-8 to UTF-16: overlong forms, encoded surrogates, code points above U+10FFFF, stray
// continuation bytes and truncated sequences are malformed. A leading U+FEFF is kept as a
// character. Returns the text, or the offset of the first byte of the malformed sequence.
struct Utf8Decoded {
    QString text;
    std::optional<qsizetype> errorOffset;
};
Utf8Decoded decodeUtf8Strict(QByteArrayView bytes);

// The number of UTF-8 bytes that encodeUtf8 writes for `text`.
qsizetype utf8Length(QStringView text);

// Writes `text` as UTF-8 to `out`, which has room for utf8Length(text) bytes; a lone surrogate
// becomes U+FFFD. Returns the end of what was written.
char* encodeUtf8(QStringView text, char* out);

} // namespace proto
