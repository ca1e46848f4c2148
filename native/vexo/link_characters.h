#pragma once

// Which UTF-16 code units may stand where in a link: letters, digits (full-width ones too),
// host labels, the local part of an address and the tail of a path or query.

namespace orvane::link_chars {

inline bool isAsciiLetter(char16_t u) {
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

inline bool isAsciiDigit(char16_t u) {
    return u >= u'0' && u <= u'9';
}

inline bool isAsciiAlnum(char16_t u) {
    return isAsciiLetter(u) || isAsciiDigit(u);
}

inline bool isFullWidthDigit(char16_t u) {
    return u >= 0xFF10 && u <= 0xFF19;
}

inline bool isAnyDigit(char16_t u) {
    return isAsciiDigit(u) || isFullWidthDigit(u);
}

inline bool isLabelChar(char16_t u) {
    return isAsciiAlnum(u) || u == u'-';
}

inline bool isLocalPartChar(char16_t u) {
    return isAsciiAlnum(u) || u == u'.' || u == u'_' || u == u'%' || u == u'+' || u == u'-';
}

inline char16_t lowerAscii(char16_t u) {
    return (u >= u'A' && u <= u'Z') ? static_cast<char16_t>(u + 32) : u;
}

// What may stand inside the path or query of an address: anything but white space, quotes and
// angle brackets, control characters, general punctuation (which also holds the invisible and
// direction-changing characters), the full-width and ideographic punctuation of Chinese text,
// and symbols and emoji. So a link written straight before "，" or an emoji ends there.
inline bool isTailChar(char16_t u) {
    if (u < 0x80) {
        return u > 0x20 && u != 0x7F && u != u'<' && u != u'>' && u != u'"';
    }
    return !(u < 0xA0 || u == 0xA0 || u == 0xA9 || u == 0xAE || u == 0xB0 || u == 0x1680 ||
             (u >= 0x2000 && u <= 0x206F) || (u >= 0x2190 && u <= 0x2BFF) ||
             (u >= 0x3000 && u <= 0x303F) || (u >= 0xD800 && u <= 0xDFFF) ||
             (u >= 0xFE00 && u <= 0xFE0F) || u == 0xFEFF || (u >= 0xFF01 && u <= 0xFF0F) ||
             (u >= 0xFF1A && u <= 0xFF20) || (u >= 0xFF3B && u <= 0xFF40) ||
             (u >= 0xFF5B && u <= 0xFF65));
}

} // namespace orvane::link_chars
