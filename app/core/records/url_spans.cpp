/*
 * Packs the links found in a text into one byte string and unpacks them again. Encoding appends a
 * count and then the fields of each entry; decoding walks the same bytes with a single SpanReader,
 * whose position is the only state, so fields must be read in exactly the order they were written.
 * A read that fails gives an empty optional, which passes up through readEntry and ends the
 * decoding loop.
 */
#include "app/core/records/url_spans.h"

#include "shared/proto/utf8.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace tovik {
namespace {

// Ten groups of seven bits cover a 64-bit value, and the cap ends a run of bytes that all carry
// the continuation bit.
constexpr int kMaxVarintBytes = 10;

// 300 goes out as 0xAC 0x02: the low seven bits 0x2C with the continuation bit set, then 300 >> 7
// = 2. Zero still takes one byte.
void writeVarint(QByteArray& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.append(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.append(static_cast<char>(value));
}

// Reads from a byte buffer; every read answers nothing once the input is exhausted or damaged.
class SpanReader {
public:
    // Keeps a reference, so the bytes must outlive the reader.
    explicit SpanReader(const QByteArray& bytes) : _bytes(bytes) {}

    std::optional<std::uint64_t> varint() {
        std::uint64_t value = 0;
        for (int i = 0; i < kMaxVarintBytes; ++i) {
            if (_position >= _bytes.size()) {
                return std::nullopt;
            }
            const auto byte = static_cast<std::uint8_t>(_bytes[_position++]);
            // Widened before the shift, because the tenth byte is shifted by 63.
            value |= static_cast<std::uint64_t>(byte & 0x7f) << (7 * i);
            if ((byte & 0x80) == 0) {
                return value;
            }
        }
        return std::nullopt;
    }

    // An offset must fit the text offsets of the application.
    std::optional<int> offset() {
        const auto value = varint();
        if (!value || *value > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
            return std::nullopt;
        }
        return static_cast<int>(*value);
    }

    std::optional<std::uint8_t> byte() {
        if (_position >= _bytes.size()) {
            return std::nullopt;
        }
        return static_cast<std::uint8_t>(_bytes[_position++]);
    }

    std::optional<QString> text() {
        const auto length = varint();
        // Compared with the bytes left before the cast below, so a damaged length can neither turn
        // negative nor slice past the end.
        if (!length || *length > static_cast<std::uint64_t>(_bytes.size() - _position)) {
            return std::nullopt;
        }
        const auto size = static_cast<qsizetype>(*length);
        auto decoded = proto::decodeUtf8Strict(QByteArrayView(_bytes).sliced(_position, size));
        if (decoded.errorOffset) {
            return std::nullopt;
        }
        _position += size;
        return std::move(decoded.text);
    }

private:
    const QByteArray& _bytes;
    qsizetype _position = 0;
};

std::optional<UrlMatch> readEntry(SpanReader& reader) {
    const auto start = reader.offset();
    // Each field is read only if the one before it was, so a filled url proves that the other
    // three are filled too.
    const auto end = start ? reader.offset() : std::nullopt;
    const auto kind = end ? reader.byte() : std::nullopt;
    auto url = kind ? reader.text() : std::nullopt;
    if (!url) {
        return std::nullopt;
    }
    return UrlMatch{*start, *end, std::move(*url), urlMatchKindOfCode(*kind)};
}

} // namespace

QByteArray UrlSpans::encode(const QList<UrlMatch>& matches) {
    const auto count = std::min<qsizetype>(matches.size(), kMaxEntries);
    QByteArray out;
    writeVarint(out, static_cast<std::uint64_t>(count));
    for (qsizetype i = 0; i < count; ++i) {
        const UrlMatch& match = matches[i];
        // A negative offset cast to unsigned would exceed what offset() accepts and stop the
        // decoding at this entry, so it is stored as 0.
        writeVarint(out, static_cast<std::uint64_t>(std::max(match.start, 0)));
        writeVarint(out, static_cast<std::uint64_t>(std::max(match.end, 0)));
        out.append(static_cast<char>(match.kind));
        const QByteArray url = match.url.toUtf8();
        writeVarint(out, static_cast<std::uint64_t>(url.size()));
        out.append(url);
    }
    return out;
}

QList<UrlMatch> UrlSpans::decode(const QByteArray& bytes) {
    QList<UrlMatch> matches;
    SpanReader reader(bytes);
    const auto count = reader.varint();
    if (!count) {
        return matches;
    }
    // A count above the limit is cut down rather than refused.
    const auto wanted = std::min<std::uint64_t>(*count, kMaxEntries);
    for (std::uint64_t i = 0; i < wanted; ++i) {
        auto match = readEntry(reader);
        if (!match) {
            break;
        }
        matches.append(std::move(*match));
    }
    return matches;
}

} // namespace tovik
