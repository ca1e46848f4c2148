#pragma once

#include "native/vexo/link_detector.h"

#include <QStringView>

#include <cstddef>
#include <cstdint>

namespace orvane {

// A link found but not yet written out: its URL is made only for the links that are kept.
struct LinkCandidate {
    enum class Url { lowerScheme, http, mailto, tel };

    std::int32_t start;
    std::int32_t end;
    LinkKind kind;
    Url url;
    // Where the part of the text the URL is made of starts (the address after "mailto:"), or
    // the length of the scheme to lower-case.
    std::int32_t from;
};

// The URL `link` of `text` opens, written as UTF-8 at `out` (null: only counted); its length.
std::size_t writeLinkUrl(QStringView text, const LinkCandidate& link, std::uint8_t* out);

} // namespace orvane
