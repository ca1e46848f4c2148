/*
 * Turns a found link into the UTF-8 URL it opens. The same walk serves for measuring and for
 * writing: with a null buffer the writer only counts, so both calls yield the same length for the
 * same input. The candidate's URL form picks the prefix, the starting offset and how each code
 * unit is changed on the way.
 */
#include "native/vexo/link_candidate.h"

#include "native/vexo/link_characters.h"

#include <string_view>

namespace orvane {
namespace {

using link_chars::isAsciiDigit;
using link_chars::isFullWidthDigit;
using link_chars::lowerAscii;

// Writes code points as UTF-8 to a buffer, or only counts their bytes when there is none.
class Utf8Writer {
public:
    explicit Utf8Writer(std::uint8_t* out) : _out(out) {}

    void ascii(std::string_view text) {
        for (const char c : text) {
            put(static_cast<std::uint8_t>(c));
        }
    }

    // U+00E9 becomes C3 A9 and U+4E2D becomes E4 B8 AD. Surrogates are not checked here; the
    // caller has to replace them first.
    void codePoint(char32_t c) {
        if (c < 0x80) {
            put(static_cast<std::uint8_t>(c));
        } else if (c < 0x800) {
            put(static_cast<std::uint8_t>(0xC0 | (c >> 6)));
            put(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            put(static_cast<std::uint8_t>(0xE0 | (c >> 12)));
            put(static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F)));
            put(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
        } else {
            put(static_cast<std::uint8_t>(0xF0 | (c >> 18)));
            put(static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F)));
            put(static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F)));
            put(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
        }
    }

    std::size_t length() const { return _length; }

private:
    // The length grows with or without a buffer, which keeps counting and writing in step.
    void put(std::uint8_t byte) {
        if (_out) {
            _out[_length] = byte;
        }
        ++_length;
    }

    std::uint8_t* _out;
    std::size_t _length = 0;
};

} // namespace

// A non-null buffer must hold at least the length a counting call returned, as nothing here checks
// its size.
std::size_t writeLinkUrl(QStringView text, const LinkCandidate& link, std::uint8_t* out) {
    const char16_t* s = text.utf16();
    std::string_view prefix;
    qsizetype from = link.start;
    switch (link.url) {
    case LinkCandidate::Url::lowerScheme:
        break;
    case LinkCandidate::Url::http:
        prefix = "http://";
        break;
    case LinkCandidate::Url::mailto:
        prefix = "mailto:";
        // Starts at the address itself, so a "mailto:" already typed in the text is not written
        // twice.
        from = link.from;
        break;
    case LinkCandidate::Url::tel:
        prefix = "tel:";
        break;
    }
    Utf8Writer writer(out);
    writer.ascii(prefix);
    for (qsizetype i = from; i < link.end; ++i) {
        char16_t u = s[i];
        if (link.url == LinkCandidate::Url::tel) {
            // A full-width digit such as U+FF11 becomes "1". Anything other than digits and a plus
            // is skipped, so "12-34" gives "tel:1234".
            if (isFullWidthDigit(u)) {
                u = static_cast<char16_t>(u'0' + (u - 0xFF10));
            } else if (u == 0xFF0B) {
                u = u'+';
            } else if (!isAsciiDigit(u) && u != u'+') {
                continue;
            }
        } else if (link.url == LinkCandidate::Url::lowerScheme && i - link.start < link.from) {
            // Here the candidate's from is a length, not an offset: with 5, a leading "HTTPS" is
            // lowered and the rest keeps its case.
            u = lowerAscii(u);
        }
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. A pair cut by the link's end does
        // not count as one.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < link.end && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            writer.codePoint(0x10000 + ((char32_t(u) - 0xD800) << 10) +
                             (char32_t(s[i + 1]) - 0xDC00));
            ++i;
        } else {
            // A lone surrogate has no UTF-8 form, so U+FFFD stands in for it and the output stays
            // valid.
            writer.codePoint(u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
        }
    }
    return writer.length();
}

} // namespace orvane
