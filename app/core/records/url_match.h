#pragma once

#include <QString>

#include <cstdint>

namespace tovik {

// What a found link points at. The numbers are the kind codes that the stored link spans keep.
enum class UrlMatchKind { web = 0, email = 1, phone = 2 };

// The kind a stored or reported code names; unknown codes read as web links.
inline UrlMatchKind urlMatchKindOfCode(std::uint32_t code) {
    switch (code) {
    case 1:
        return UrlMatchKind::email;
    case 2:
        return UrlMatchKind::phone;
    default:
        return UrlMatchKind::web;
    }
}

// One link found in a text: [start, end) in UTF-16 code units and the address it opens.
struct UrlMatch {
    int start = 0;
    int end = 0;
    QString url;
    UrlMatchKind kind = UrlMatchKind::web;

    friend bool operator==(const UrlMatch&, const UrlMatch&) = default;
};

} // namespace tovik
