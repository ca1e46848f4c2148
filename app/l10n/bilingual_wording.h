#pragma once

#include <QString>

namespace tovik {

// The Chinese or the English wording of a text table's entry.
inline QString bilingualWording(bool chinese, const char16_t* english, const char16_t* zh) {
    return QString::fromUtf16(chinese ? zh : english);
}

} // namespace tovik
