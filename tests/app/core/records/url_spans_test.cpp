/*
 * Checks that UrlSpans turns a list of link matches into a compact blob and back. The blob is a
 * count followed by the entries, each holding start, end, kind, text length and UTF-8 text. Fixed
 * byte tables pin the format in both directions, and the other tests pin the limit of 64 entries
 * and what decode keeps of damaged input.
 */
#include "app/core/records/url_spans.h"

#include <gtest/gtest.h>

using tovik::UrlMatch;
using tovik::UrlMatchKind;
using tovik::UrlSpans;

namespace {
namespace TOVIK_UNITY_ID {

QByteArray hex(const char* digits) {
    return QByteArray::fromHex(digits);
}

TEST(UrlSpansTest, EncodesTheDocumentedBytes) {
    struct Case {
        QList<UrlMatch> matches;
        QByteArray bytes;
    };
    // In 01 03 08 02 05 there is one entry from 3 to 8, of kind 2 (phone), with 5 bytes of text.
    // Numbers take 7 bits per byte, lowest first: 300 is 44 + 2 * 128, hence ac 02. The length
    // counts bytes, so "é" has length 2.
    const Case cases[] = {
        {{}, hex("00")},
        {{{3, 8, QStringLiteral("12345"), UrlMatchKind::phone}}, hex("0103080205") + "12345"},
        {{{128, 300, QStringLiteral("a@b"), UrlMatchKind::email}}, hex("018001ac020103") + "a@b"},
        {{{0, 1, QStringLiteral("é"), UrlMatchKind::web}}, hex("0100010002c3a9")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        EXPECT_EQ(UrlSpans::encode(c.matches), c.bytes);
        EXPECT_EQ(UrlSpans::decode(c.bytes), c.matches);
    }
    EXPECT_TRUE(UrlSpans::decode({}).isEmpty());
}

TEST(UrlSpansTest, KeepsAtMost64Entries) {
    QList<UrlMatch> many;
    for (int i = 0; i < 100; ++i) {
        many.append({i, i + 1, QStringLiteral("x"), UrlMatchKind::web});
    }
    const QByteArray encoded = UrlSpans::encode(many);
    // Counts below 128 take a single byte, so the first byte is the whole count here and can be
    // overwritten with 100 below.
    EXPECT_EQ(static_cast<std::uint8_t>(encoded[0]), 64);
    EXPECT_EQ(UrlSpans::decode(encoded), many.mid(0, 64));

    // A blob that announces 100 entries and holds them still yields 64.
    QByteArray announced = encoded;
    announced[0] = 100;
    for (int i = 64; i < 100; ++i) {
        // mid(1) drops the count byte of the one-entry blob and leaves the bare entry to append.
        announced += UrlSpans::encode({many[i]}).mid(1);
    }
    EXPECT_EQ(UrlSpans::decode(announced).size(), 64);
}

// Decoding never fails: it keeps what was complete before the damage.
TEST(UrlSpansTest, DamagedInputYieldsTheEntriesBeforeTheDamage) {
    const UrlMatch first{1, 2, QStringLiteral("a"), UrlMatchKind::web};
    const QByteArray firstEntry = hex("0102000161");
    struct Case {
        const char* why;
        QByteArray bytes;
        QList<UrlMatch> matches;
    };
    // Most rows announce two entries and break the second. The length ff 01 means 127 + 128 = 255
    // bytes where none follow, 83 asks for a further byte that is not there, and c3 28 is a
    // two-byte character with a wrong second byte. Kind 7 is unknown but does no damage.
    const Case cases[] = {
        {"second entry cut inside its text", hex("02") + firstEntry + hex("0304000361"), {first}},
        {"second entry cut inside a varint", hex("02") + firstEntry + hex("83"), {first}},
        {"second entry cut before its kind", hex("02") + firstEntry + hex("0304"), {first}},
        {"length beyond the input", hex("02") + firstEntry + hex("030400ff01"), {first}},
        {"varint of eleven bytes", hex("02") + firstEntry + hex("ffffffffffffffffffff01"), {first}},
        {"malformed UTF-8", hex("02") + firstEntry + hex("03040002c328"), {first}},
        {"count cut short", hex("80"), {}},
        {"unknown kind reads as web", hex("01010207") + hex("0161"), {first}},
        {"trailing bytes are ignored", hex("01") + firstEntry + hex("ffff"), {first}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(UrlSpans::decode(c.bytes), c.matches);
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
