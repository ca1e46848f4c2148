/*
 * Converts between UTF-8 bytes and Qt's UTF-16 strings. Decoding validates and widens in a single
 * pass and stops at the first malformed sequence, giving back its offset and no text. Encoding
 * takes two steps: utf8Length measures, the caller provides that much room, and encodeUtf8 fills
 * it without checking bounds. The two must therefore agree on the byte count of each kind of unit,
 * lone surrogates included.
 */
#include "shared/proto/utf8.h"

#include <cstdint>
#include <cstring>

namespace proto {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(std::uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

// Eight bytes at once while they are all ASCII.
bool nextEightAreAscii(const std::uint8_t* at) {
    std::uint64_t word;
    // Copying avoids a misaligned read, since the input may start at any address. The mask tests
    // the top bit of each byte, so byte order does not matter. The caller guarantees eight
    // readable bytes.
    std::memcpy(&word, at, sizeof word);
    return (word & 0x8080808080808080ull) == 0;
}

} // namespace

Utf8Decoded decodeUtf8Strict(QByteArrayView bytes) {
    const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const qsizetype size = bytes.size();
    // Never more UTF-16 units than bytes.
    QString text(size, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    char16_t* const outStart = out;
    qsizetype i = 0;
    while (i < size) {
        if (i + 8 <= size && nextEightAreAscii(in + i)) {
            for (int k = 0; k < 8; ++k) {
                *out++ = in[i + k];
            }
            i += 8;
            continue;
        }
        const std::uint8_t lead = in[i];
        if (lead < 0x80) {
            *out++ = lead;
            ++i;
            continue;
        }
        // Sequence length and the allowed range of the second byte (which rules out overlong
        // forms, surrogates and values above U+10FFFF).
        int length = 0;
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        char32_t code = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
            // E0 80 would encode a value below 0x800, which has a shorter form, and ED A0 would
            // begin at 0xD800, a surrogate.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
            // F0 80 would stay below 0x10000, and F4 90 would begin at 0x110000.
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            // Leads 80 to C1 and F5 to FF end up here.
            return {QString(), i};
        }
        // The length test has to come first: it keeps the read of in[i + 1] inside the input.
        if (i + length > size || in[i + 1] < low || in[i + 1] > high) {
            return {QString(), i};
        }
        for (int k = 1; k < length; ++k) {
            if (!isContinuation(in[i + k])) {
                return {QString(), i};
            }
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            code = code << 6 | (in[i + k] & 0x3F);
        }
        i += length;
        // 0xD7C0 is 0xD800 less 0x40, which takes off the 0x10000 offset in the same addition:
        // U+1F600 gives D83D DE00.
        if (code >= 0x10000) {
            *out++ = static_cast<char16_t>(0xD7C0 + (code >> 10));
            *out++ = static_cast<char16_t>(0xDC00 | (code & 0x3FF));
        } else {
            *out++ = static_cast<char16_t>(code);
        }
    }
    text.truncate(out - outStart);
    return {std::move(text), std::nullopt};
}

qsizetype utf8Length(QStringView text) {
    qsizetype length = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            length += 1;
        } else if (unit < 0x800) {
            length += 2;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size &&
                   QChar::isLowSurrogate(text[i + 1].unicode())) {
            length += 4;
            ++i;
        } else {
            length += 3; // includes a lone surrogate written as U+FFFD
        }
    }
    return length;
}

char* encodeUtf8(QStringView text, char* out) {
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t code = text[i].unicode();
        if (code < 0x80) {
            *out++ = static_cast<char>(code);
            continue;
        }
        if (QChar::isSurrogate(code)) {
            if (QChar::isHighSurrogate(code) && i + 1 < size &&
                QChar::isLowSurrogate(text[i + 1].unicode())) {
                code = QChar::surrogateToUcs4(static_cast<char16_t>(code), text[i + 1].unicode());
                ++i;
            } else {
                code = kReplacement;
            }
        }
        // The branches write all but the last byte; the line after them adds the final
        // continuation byte for every non-ASCII length.
        if (code < 0x800) {
            *out++ = static_cast<char>(0xC0 | code >> 6);
        } else if (code < 0x10000) {
            *out++ = static_cast<char>(0xE0 | code >> 12);
            *out++ = static_cast<char>(0x80 | (code >> 6 & 0x3F));
        } else {
            *out++ = static_cast<char>(0xF0 | code >> 18);
            *out++ = static_cast<char>(0x80 | (code >> 12 & 0x3F));
            *out++ = static_cast<char>(0x80 | (code >> 6 & 0x3F));
        }
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

} // namespace proto
