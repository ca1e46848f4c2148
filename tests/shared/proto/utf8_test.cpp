#include "shared/proto/utf8.h"
#include "tests/shared/qt_printers.h"

#include <gtest/gtest.h>

namespace proto {
using namespace Qt::Literals::StringLiterals;
namespace {
namespace TOVIK_UNITY_ID {

TEST(Utf8, DecodesEveryWellFormedLengthAndKeepsALeadingByteOrderMark) {
    struct Case {
        const char* hex;
        QString text;
    };
    const Case cases[] = {
        {"", QString()},
        {"41 42 43 44 45 46 47 48 49", u"ABCDEFGHI"_s},
        {"C2 A9", u"\u00A9"_s},
        {"E4 B8 AD E6 96 87", u"中文"_s},
        {"F0 9F 98 80 21", u"\U0001F600!"_s},
        {"EF BB BF 41", u"\uFEFFA"_s},
        {"ED 9F BF EE 80 80 F4 8F BF BF", u"\uD7FF\uE000\U0010FFFF"_s},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = QByteArray::fromHex(c.hex);
        const Utf8Decoded decoded = decodeUtf8Strict(bytes);
        EXPECT_FALSE(decoded.errorOffset) << c.hex;
        EXPECT_EQ(decoded.text, c.text) << c.hex;
    }
}

TEST(Utf8, RejectsMalformedSequencesAtTheirFirstByte) {
    struct Case {
        const char* hex;
        qsizetype offset;
    };
    const Case cases[] = {
        {"41 80", 1},                      // stray continuation byte
        {"C0 80", 0},                      // overlong NUL
        {"C1 BF", 0},                      // overlong two-byte
        {"E0 80 80", 0},                   // overlong three-byte
        {"E0 9F BF", 0},                   // overlong three-byte, highest
        {"F0 80 80 80", 0},                // overlong four-byte
        {"F0 8F BF BF", 0},                // overlong four-byte, highest
        {"ED A0 80", 0},                   // lone high surrogate
        {"ED BF BF", 0},                   // lone low surrogate
        {"ED A0 BD ED B8 80", 0},          // surrogate pair encoded as two sequences
        {"F4 90 80 80", 0},                // above U+10FFFF
        {"F5 80 80 80", 0},                // lead byte that never occurs
        {"FF", 0},                         // lead byte that never occurs
        {"41 42 E4 B8", 2},                // truncated at the end
        {"E4 41 AD", 0},                   // continuation missing in the middle
        {"30 31 32 33 34 35 36 37 C3", 8}, // truncated after an ASCII run
    };
    for (const Case& c : cases) {
        const Utf8Decoded decoded = decodeUtf8Strict(QByteArray::fromHex(c.hex));
        ASSERT_TRUE(decoded.errorOffset) << c.hex;
        EXPECT_EQ(*decoded.errorOffset, c.offset) << c.hex;
    }
}

TEST(Utf8, EncodesSurrogatePairsAndReplacesLoneSurrogates) {
    struct Case {
        QString text;
        const char* hex;
    };
    const Case cases[] = {
        {u"a\u00E9中"_s, "61c3a9e4b8ad"},
        {u"\U0001F600"_s, "f09f9880"},
        {QString(QChar(0xD83D)) + u"x"_s, "efbfbd78"},
        {QString(QChar(0xDE00)), "efbfbd"},
    };
    for (const Case& c : cases) {
        QByteArray out(utf8Length(c.text), '\0');
        const char* end = encodeUtf8(c.text, out.data());
        EXPECT_EQ(end, out.constData() + out.size()) << c.hex;
        EXPECT_EQ(out.toHex(), c.hex);
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace proto
