/*
 * Finds the links of a text and returns them as a vector or as one packed table for C callers.
 * Both ways run the scanner, drop overlapping candidates and only then make URLs, so no URL is
 * built for a candidate that loses. Each URL is measured first and then written into memory of
 * that exact size. The table is allocated with malloc and must come back through the matching free
 * function.
 */
#include "native/vexo/link_detector.h"

#include "native/vexo/link_candidate.h"
#include "native/vexo/link_scanner.h"

#include <QString>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace orvane {
namespace {

// By start; at the same start the longer first, then the higher kind; then keep only what starts
// at or after the end of the last match kept.
std::vector<LinkCandidate> withoutOverlaps(std::vector<LinkCandidate> found) {
    // Spans 0-20, 0-10, 5-8 and 20-30 leave 0-20 and 20-30. The sort is stable, so candidates
    // equal in all three keys keep the order in which the scanner found them.
    std::stable_sort(
        found.begin(), found.end(), [](const LinkCandidate& a, const LinkCandidate& b) {
            if (a.start != b.start) {
                return a.start < b.start;
            }
            if (a.end - a.start != b.end - b.start) {
                return a.end - a.start > b.end - b.start;
            }
            return static_cast<std::uint32_t>(a.kind) > static_cast<std::uint32_t>(b.kind);
        });
    std::vector<LinkCandidate> kept;
    for (const auto& link : found) {
        // Comparing with the last kept link is enough: kept links are in order and do not overlap,
        // so its end is the furthest.
        if (kept.empty() || link.start >= kept.back().end) {
            kept.push_back(link);
        }
    }
    return kept;
}

// Writes byte by byte, which fixes the order on any processor and allows unaligned places; entries
// after a URL of odd length are unaligned.
void putU32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

} // namespace

std::vector<FoundLink> findLinks(QStringView text) {
    if (text.isEmpty()) {
        return {};
    }
    std::vector<FoundLink> links;
    for (const LinkCandidate& link : withoutOverlaps(LinkScanner(text).findAll())) {
        QByteArray url(static_cast<qsizetype>(writeLinkUrl(text, link, nullptr)),
                       Qt::Uninitialized);
        writeLinkUrl(text, link, reinterpret_cast<std::uint8_t*>(url.data()));
        links.push_back(FoundLink{link.start, link.end, link.kind, std::move(url)});
    }
    return links;
}

namespace {

// The table in one allocation of its exact size: a sizing walk, then a writing walk.
std::uint8_t* writeTable(QStringView text, const std::vector<LinkCandidate>& links,
                         std::int32_t* outSize) {
    // The count takes 4 bytes and each link 16 plus its URL: URLs of 20 and 15 bytes make 4 + 36 +
    // 31 = 71. The sum is 64-bit so that it can be compared with the limit below before narrowing.
    std::uint64_t total = 4;
    std::vector<std::uint32_t> lengths;
    lengths.reserve(links.size());
    for (const auto& link : links) {
        lengths.push_back(static_cast<std::uint32_t>(writeLinkUrl(text, link, nullptr)));
        total += 16 + lengths.back();
    }
    // The size is reported as a signed 32-bit number, so a larger table is refused whole, not cut
    // short.
    if (links.empty() ||
        total > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        return nullptr;
    }
    auto* table = static_cast<std::uint8_t*>(std::malloc(total));
    if (!table) {
        return nullptr;
    }
    putU32(table, static_cast<std::uint32_t>(links.size()));
    std::uint8_t* at = table + 4;
    for (std::size_t i = 0; i < links.size(); ++i) {
        putU32(at, static_cast<std::uint32_t>(links[i].start));
        putU32(at + 4, static_cast<std::uint32_t>(links[i].end));
        putU32(at + 8, static_cast<std::uint32_t>(links[i].kind));
        putU32(at + 12, lengths[i]);
        // Relies on the text being unchanged since the sizing walk; a longer URL now would run
        // past its slot.
        writeLinkUrl(text, links[i], at + 16);
        at += 16 + lengths[i];
    }
    if (outSize) {
        *outSize = static_cast<std::int32_t>(total);
    }
    return table;
}

} // namespace

} // namespace orvane

std::uint8_t* vexo_match_url(const std::uint16_t* text, std::int32_t length,
                             std::int32_t* outSize) {
    // Set before any early return, so each null answer comes with a size of 0.
    if (outSize) {
        *outSize = 0;
    }
    if (!text || length <= 0) {
        return nullptr;
    }
    const QStringView view(reinterpret_cast<const char16_t*>(text), length);
    return orvane::writeTable(view, orvane::withoutOverlaps(orvane::LinkScanner(view).findAll()),
                              outSize);
}

// Pairs with the malloc in writeTable; changing one allocator means changing both.
void vexo_free(std::uint8_t* table) {
    std::free(table);
}
