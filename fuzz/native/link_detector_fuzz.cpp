// Arbitrary UTF-16 text (lone surrogates, direction marks and full-width forms included) through
// the host's link finder as the application calls it: the table `vexo_match_url` answers must be
// exactly its count and entries, agree with `findLinks`, and hold links that lie inside the text,
// in order, without overlaps, each with a URL of valid UTF-8 that opens what its kind says. Then
// through the application's pass over the same text (`XUrl::match`: the table read, phone numbers
// tightened, links of other schemes merged in): its links lie inside the text, in order, without
// overlaps; and the scan for other schemes finds what a scan that starts again at every letter
// finds, reading each code unit only a few times.

#include "app/models/custom_scheme_links.h"
#include "app/models/x_url.h"
#include "native/vexo/link_detector.h"

#include <QString>
#include <QUtf8StringView>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::uint32_t u32At(const std::uint8_t* at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | at[i];
    }
    return value;
}

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

int digitsIn(const QByteArray& url) {
    int digits = 0;
    for (const char c : url) {
        digits += (c >= '0' && c <= '9') ? 1 : 0;
    }
    return digits;
}

void checkLink(const orvane::FoundLink& link, std::int32_t length) {
    require(link.start >= 0 && link.start < link.end && link.end <= length);
    require(!link.url.isEmpty() && QUtf8StringView(link.url).isValidUtf8());
    switch (link.kind) {
    case orvane::LinkKind::web:
        require(link.url.contains(':'));
        break;
    case orvane::LinkKind::email:
        require(link.url.startsWith("mailto:") && link.url.contains('@'));
        break;
    case orvane::LinkKind::phone:
        require(link.url.startsWith("tel:") && digitsIn(link.url) >= 7 && digitsIn(link.url) <= 15);
        break;
    default:
        require(false);
    }
}

bool isAsciiLetter(char16_t u) {
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool isWordUnit(char16_t u) {
    return isAsciiLetter(u) || (u >= u'0' && u <= u'9') || u == u'_';
}

bool isSchemeUnit(char16_t u) {
    return (isWordUnit(u) && u != u'_') || u == u'+' || u == u'.' || u == u'-';
}

bool isSpaceUnit(char16_t u) {
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0xA0 || u == 0x1680 ||
           (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F ||
           u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

// "\b[a-zA-Z][a-zA-Z0-9+.\-]*://\S+" tried at every start in turn, as the words say it.
QList<tovik::UrlMatch> otherSchemesByEveryStart(QStringView text) {
    QList<tovik::UrlMatch> links;
    const qsizetype n = text.size();
    qsizetype at = 0;
    while (at < n) {
        qsizetype i = at + 1;
        const bool starts =
            isAsciiLetter(text[at].unicode()) && (at == 0 || !isWordUnit(text[at - 1].unicode()));
        while (starts && i < n && isSchemeUnit(text[i].unicode())) {
            ++i;
        }
        if (!starts || i + 3 >= n || text.sliced(i, 3) != QStringView(u"://") ||
            isSpaceUnit(text[i + 3].unicode())) {
            ++at;
            continue;
        }
        qsizetype end = i + 3;
        while (end < n && !isSpaceUnit(text[end].unicode())) {
            ++end;
        }
        qsizetype kept = end;
        while (kept > at && QStringView(u".,;:!?)]}").contains(text[kept - 1])) {
            --kept;
        }
        if (kept - at >= 4) {
            links.append({static_cast<int>(at), static_cast<int>(kept),
                          text.sliced(at, kept - at).toString(), tovik::UrlMatchKind::web});
        }
        at = end;
    }
    return links;
}

void checkApplicationPass(QStringView text) {
    const tovik::CustomSchemeLinks others = tovik::findCustomSchemeLinks(text);
    require(others.links == otherSchemesByEveryStart(text));
    require(others.unitsRead <= 4 * text.size());

    const QList<tovik::UrlMatch> found =
        tovik::XUrl::match(text.toString(), tovik::NativeUrlMatcher{vexo_match_url, vexo_free});
    int end = 0;
    for (const tovik::UrlMatch& link : found) {
        require(link.start >= end && link.start < link.end && link.end <= text.size());
        require(!link.url.isEmpty());
        end = link.end;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The bytes are the text's UTF-16 code units, little-endian: every sequence of units can
    // come in, paired surrogates or not.
    std::vector<std::uint16_t> units(size / 2);
    if (!units.empty()) {
        std::memcpy(units.data(), data, units.size() * 2);
    }
    const auto length = static_cast<std::int32_t>(units.size());

    std::int32_t tableSize = -1;
    std::uint8_t* table = vexo_match_url(units.data(), length, &tableSize);
    const QStringView text(reinterpret_cast<const char16_t*>(units.data()), length);
    const std::vector<orvane::FoundLink> expected = orvane::findLinks(text);
    checkApplicationPass(text);
    if (!table) {
        require(tableSize == 0 && expected.empty());
        return 0;
    }
    require(tableSize >= 4);
    const std::uint8_t* at = table + 4;
    const std::uint8_t* const end = table + tableSize;
    std::vector<orvane::FoundLink> links;
    for (std::uint32_t i = 0, count = u32At(table); i < count; ++i) {
        require(end - at >= 16);
        orvane::FoundLink link;
        link.start = static_cast<std::int32_t>(u32At(at));
        link.end = static_cast<std::int32_t>(u32At(at + 4));
        link.kind = static_cast<orvane::LinkKind>(u32At(at + 8));
        const std::uint32_t urlLength = u32At(at + 12);
        require(static_cast<std::uint64_t>(end - at - 16) >= urlLength);
        link.url = QByteArray(reinterpret_cast<const char*>(at + 16), qsizetype(urlLength));
        at += 16 + urlLength;
        checkLink(link, length);
        // Sorted by start, and none starts inside an earlier one.
        require(links.empty() || link.start >= links.back().end);
        links.push_back(std::move(link));
    }
    require(at == end && !links.empty());
    require(links == expected);
    vexo_free(table);
    return 0;
}
