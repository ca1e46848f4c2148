#pragma once

#include <QStringView>

namespace tovik {

// The white space that message text is trimmed of: the Unicode spaces, line breaks, U+0085 and
// the byte order mark.
constexpr bool isTrimSpace(char16_t u) {
    return (u >= 0x0009 && u <= 0x000D) || u == 0x0020 || u == 0x0085 || u == 0x00A0 ||
           u == 0x1680 || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 ||
           u == 0x202F || u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

// The white space that may stand before a typed "@name" mention (no U+0085, no byte order mark).
constexpr bool isMentionLead(char16_t u) {
    return (u >= 0x0009 && u <= 0x000D) || u == 0x0020 || u == 0x00A0 || u == 0x1680 ||
           (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F ||
           u == 0x205F || u == 0x3000;
}

// `text` without leading and trailing trim spaces.
QStringView trimSpaces(QStringView text);
// How many trim spaces lead `text`.
qsizetype leadingSpaces(QStringView text);

} // namespace tovik
