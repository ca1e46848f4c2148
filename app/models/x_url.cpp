/*
 * Finds links in a text by way of the host's native finder and corrects its answer. A cheap scan
 * first rules out texts that cannot hold a link; then the finder returns a byte table, which is
 * decoded into matches, stripped of doubtful phone numbers and merged with custom-scheme links.
 * The order matters, because the merge drops overlaps and a rejected phone number must be gone
 * before it can displace another link. No state is kept between calls, and the native table is
 * released within the call that obtained it.
 */
#include "app/models/x_url.h"

#include "app/models/custom_scheme_links.h"
#include "shared/net/format_exception.h"
#include "shared/proto/utf8.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace tovik {
namespace {

// The table is a 4-byte count followed by the entries. Each entry has four 4-byte fields (start,
// end, kind, address length) and then that many bytes of UTF-8.
constexpr qsizetype kTableHeader = 4;
constexpr qsizetype kEntryHeader = 16;

// A text without any of these characters and with fewer than five digits holds no link, and
// does not cross into native code at all.
bool mayHoldLink(const QString& text) {
    // Digits are counted over the whole text, not in a row, so "1a2b3c4d5" passes too.
    int digits = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'+' || u == u'.' || u == u':' || u == u'@') {
            return true;
        }
        if (u >= u'0' && u <= u'9' && ++digits >= 5) {
            return true;
        }
    }
    return false;
}

// Reads the lowest byte first, whatever the machine's own order: 01 02 00 00 gives 513. The cast
// to an unsigned byte stops values from 0x80 up from being sign-extended. The caller must ensure
// that four bytes remain.
std::uint32_t readU32(QByteArrayView bytes, qsizetype at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    }
    return value;
}

std::int32_t readI32(QByteArrayView bytes, qsizetype at) {
    const std::uint32_t raw = readU32(bytes, at);
    std::int32_t value = 0;
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

// Invisible characters that the finder may leave inside an address.
bool isInvisibleInUrl(char16_t u) {
    return u == u'\t' || u == u'\n' || u == u'\r' || u == 0x00A0 || (u >= 0x200B && u <= 0x200D) ||
           (u >= 0x2060 && u <= 0x206F) || u == 0xFEFF;
}

QString cleanUrl(QString url) {
    url.removeIf([](QChar c) { return isInvisibleInUrl(c.unicode()); });
    return url;
}

// What may stand right before a phone number that counts as one on its own.
bool isPhoneLead(char16_t u) {
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == 0x00A0 || u == 0x2028 ||
           u == 0x2029 || u == 0x3000;
}

// Releases the finder's table however the decoding ends.
struct TableRelease {
    vexo::NativeFreeFn free;
    void operator()(std::uint8_t* table) const { free(table); }
};

} // namespace

NativeUrlMatcher NativeUrlMatcher::process() {
    return NativeUrlMatcher{vexo::vexoLookupMatchUrl(), vexo::vexoLookupFree()};
}

QList<UrlMatch> XUrl::match(const QString& text) {
    // Checked here as well as in the overload, so that a text without links does not even cost the
    // symbol lookup.
    if (text.isEmpty() || !mayHoldLink(text)) {
        return {};
    }
    return match(text, NativeUrlMatcher::process());
}

QList<UrlMatch> XUrl::matchForStorage(const QString& text) {
    try {
        return match(text);
    } catch (const proto::FormatException&) {
        return {};
    }
}

QList<UrlMatch> XUrl::match(const QString& text, const NativeUrlMatcher& matcher) {
    // The finder takes the length as a 32-bit number, so a longer text is refused rather than cut
    // short by the cast.
    if (text.isEmpty() || !mayHoldLink(text) || !matcher.available() ||
        text.size() > std::numeric_limits<std::int32_t>::max()) {
        return {};
    }
    // QString keeps its code units followed by a zero unit, as the finder expects.
    std::int32_t size = 0;
    // The table is freed even when decoding throws; for a null table the deleter is not called.
    const std::unique_ptr<std::uint8_t, TableRelease> table(
        matcher.match(reinterpret_cast<const std::uint16_t*>(text.utf16()),
                      static_cast<std::int32_t>(text.size()), &size),
        TableRelease{matcher.free});
    QList<UrlMatch> native;
    if (table && size > 0) {
        const QByteArrayView bytes(reinterpret_cast<const char*>(table.get()), size);
        native = tightenPhones(decodeTable(bytes), text);
    }
    // Runs even when the finder found nothing, since a custom-scheme link may be all the text
    // holds.
    return mergeCustomSchemes(native, text);
}

QList<UrlMatch> XUrl::decodeTable(QByteArrayView table) {
    QList<UrlMatch> matches;
    if (table.size() < kTableHeader) {
        return matches;
    }
    // The count comes from the table itself, so it is capped here and each entry is still checked
    // against the bytes left. A table that ends early yields the entries read so far.
    const std::uint32_t count = std::min<std::uint32_t>(readU32(table, 0), kMaxNativeMatches);
    qsizetype at = kTableHeader;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (table.size() - at < kEntryHeader) {
            break;
        }
        const std::int32_t start = readI32(table, at);
        const std::int32_t end = readI32(table, at + 4);
        const std::uint32_t kind = readU32(table, at + 8);
        const std::uint32_t length = readU32(table, at + 12);
        at += kEntryHeader;
        // `at` does not pass the table's size, so the difference is not negative and the unsigned
        // comparison is valid. Without this check `sliced` could reach beyond the table.
        if (length > static_cast<std::uint64_t>(table.size() - at)) {
            break;
        }
        auto url = proto::decodeUtf8Strict(table.sliced(at, length));
        if (url.errorOffset) {
            throw proto::FormatException(
                QStringLiteral("link finder answered malformed UTF-8 at byte %1")
                    .arg(at + *url.errorOffset));
        }
        at += length;
        matches.append(
            UrlMatch{start, end, cleanUrl(std::move(url.text)), urlMatchKindOfCode(kind)});
    }
    return matches;
}

QList<UrlMatch> XUrl::tightenPhones(const QList<UrlMatch>& matches, const QString& text) {
    QList<UrlMatch> kept;
    kept.reserve(matches.size());
    for (const UrlMatch& m : matches) {
        if (m.kind != UrlMatchKind::phone) {
            kept.append(m);
            continue;
        }
        // The test for a positive start comes before the index, so a negative start from the
        // finder does not read outside the text.
        const bool standsAlone = m.start == 0 || (m.start > 0 && m.start <= text.size() &&
                                                  isPhoneLead(text[m.start - 1].unicode()));
        const qsizetype start = std::max(m.start, 0);
        const qsizetype limit = std::min<qsizetype>(m.end, text.size());
        if (!standsAlone || start >= limit) {
            continue;
        }
        // "call 0201234" keeps its number, as it follows a space and begins with 0. "x0201234"
        // fails the first test and "call 1201234" this one.
        const char16_t first = text[start].unicode();
        if (first == u'(' || first == u'+' || first == u'0') {
            kept.append(m);
        }
    }
    return kept;
}

QList<UrlMatch> XUrl::mergeCustomSchemes(const QList<UrlMatch>& native, const QString& text) {
    if (!text.contains(QLatin1String("://"))) {
        return native;
    }
    const QList<UrlMatch> custom = findCustomSchemeLinks(text).links;
    if (custom.isEmpty()) {
        return native;
    }
    QList<UrlMatch> all = native + custom;
    // Earlier starts come first, then longer matches, then the higher kind value, so the loop
    // below can keep the first of any overlapping group. From [0,6), [0,10), [8,12) and [10,14) it
    // keeps [0,10) and [10,14). Lengths are computed in 64 bits because the offsets come unchecked
    // from the finder and their difference could overflow.
    std::stable_sort(all.begin(), all.end(), [](const UrlMatch& a, const UrlMatch& b) {
        if (a.start != b.start) {
            return a.start < b.start;
        }
        const qint64 lengthA = qint64{a.end} - a.start;
        const qint64 lengthB = qint64{b.end} - b.start;
        if (lengthA != lengthB) {
            return lengthA > lengthB;
        }
        return static_cast<int>(a.kind) > static_cast<int>(b.kind);
    });
    QList<UrlMatch> merged;
    for (const UrlMatch& m : all) {
        if (merged.isEmpty() || m.start >= merged.last().end) {
            merged.append(m);
        }
    }
    return merged;
}

} // namespace tovik
