#pragma once

#include <QByteArray>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace orvane {

// The kind codes of the match table.
enum class LinkKind : std::uint32_t { web = 0, email = 1, phone = 2 };

// One link found in a text: where it stands, in UTF-16 code units of the text (end exclusive),
// and the URL it opens.
struct FoundLink {
    std::int32_t start = 0;
    std::int32_t end = 0;
    LinkKind kind = LinkKind::web;
    QByteArray url; // UTF-8

    friend bool operator==(const FoundLink&, const FoundLink&) = default;
};

// Finds web addresses (with a scheme, starting "www." or a host under a well-known top-level
// name), e-mail addresses and phone numbers of seven digits or more, plus every dotted host
// followed by a path or query (that one kept as written, trailing punctuation included). The
// answer is sorted by start, a longer match before a shorter one and a phone before an e-mail
// before a web match at the same place, with every match that starts inside an earlier one
// dropped. Safe to call from several threads at once.
std::vector<FoundLink> findLinks(QStringView text);

} // namespace orvane

// The host's link finder as the application looks it up in the process. `vexo_match_url` sets
// `*outSize` (when given) to 0 first and answers null for a null text, a length of 0 or less, or
// a text without links; otherwise the links of `findLinks` as one packed little-endian table
// allocated with malloc (the count, then per link its start, end, kind code, URL length in bytes
// and UTF-8 URL), with its size in bytes in `*outSize`.
// The caller gives the table back through `vexo_free`, once; `vexo_free` ignores null.
extern "C" {
__attribute__((visibility("default"))) std::uint8_t*
vexo_match_url(const std::uint16_t* text, std::int32_t length, std::int32_t* outSize);
__attribute__((visibility("default"))) void vexo_free(std::uint8_t* table);
}
