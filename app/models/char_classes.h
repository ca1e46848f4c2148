#pragma once

namespace tovik {

// ASCII letters, digits and the underscore: what a regular expression's "\w" matches without
// Unicode mode.
inline bool isAsciiWord(char16_t u) {
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
           u == u'_';
}

// White space as a regular expression's "\s" sees it.
inline bool isPatternSpace(char16_t u) {
    return (u >= 0x0009 && u <= 0x000D) || u == 0x0020 || u == 0x00A0 || u == 0x1680 ||
           (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F ||
           u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

} // namespace tovik
