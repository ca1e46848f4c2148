/*
 * Checks, table by table, how file ids and names given by others turn into paths in the file
 * cache, and how an address is picked from a resolver's JSON reply. Ids are escaped byte by byte,
 * so that two ids cannot share a folder, while names lose what a base name may not hold and are
 * cut to length. The full path joins the two results under a root. Each test runs a pure function
 * over literal cases, so order and shared state do not matter.
 */
#include "app/core/files/file_cache_layout.h"
#include "app/core/files/host_resolver.h"

#include <gtest/gtest.h>

namespace tovik::files {
namespace {
namespace TOVIK_UNITY_ID {

TEST(FileCacheLayout, FileIdsBecomeOneFolderNameEachMadeOfSafeCharacters) {
    struct Case {
        QString id;
        QString folder;
    };
    // Escaping works on UTF-8 bytes, not on characters: é is the two bytes C3 A9. Dots are escaped
    // as well, so the id ".." cannot climb out of the cache folder.
    const Case cases[] = {
        {"", "file"},       {"ab/c", "ab%2Fc"},
        {"a.b", "a%2Eb"},   {QString::fromUtf8("é"), "%C3%A9"},
        {"..", "%2E%2E"},   {"A-z_09", "A-z_09"},
        {"a%2F", "a%252F"}, // the escape character is escaped too: one-to-one
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encodeFileId(c.id), c.folder) << c.id.toStdString();
    }
}

TEST(FileCacheLayout, NamesFromOthersBecomeSafeBaseNamesOfAtMost200Bytes) {
    const QString letters300(300, u'x');
    struct Case {
        const char* what;
        QString name;
        QString sanitised;
    };
    // The limit counts bytes and keeps a real extension: 196 letters and ".pdf" make 200. A dot at
    // the very start begins no extension, so that name is cut at its end. In the last row 1 + 100
    // * 2 = 201 bytes are cut to 200, which leaves 199 whole bytes and half a character; the half
    // turns into a three-byte U+FFFD, giving 202.
    const Case cases[] = {
        {"empty", "", "file"},
        {"only dots", "...", "file"},
        {"dot-dot", "..", "file"},
        {"only controls", QString("\x01\x02\t"), "file"},
        {"separators and controls", QString("../a\\b\x7f\nc.txt"), "..abc.txt"},
        {"trimmed", "  report.pdf  ", "report.pdf"},
        {"long with extension", letters300 + ".pdf", QString(196, u'x') + ".pdf"},
        {"long without extension", letters300, QString(200, u'x')},
        {"only a leading dot", "." + letters300, "." + QString(199, u'x')},
        {"exactly 200 bytes", QString(200, u'y'), QString(200, u'y')},
        {"201 bytes", QString(201, u'y'), QString(200, u'y')},
        // A cut through a two-byte character leaves a replacement character.
        {"cut character", "a" + QString(100, QChar(0xE9)),
         "a" + QString(99, QChar(0xE9)) + QChar(0xFFFD)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sanitizeFileName(c.name), c.sanitised) << c.what;
        // A replacement character may add two bytes; the name still fits one path component.
        EXPECT_LE(sanitizeFileName(c.name).toUtf8().size(), 202) << c.what;
    }
    // Id and name fall back to "file" separately. A slash is escaped in the id but dropped from
    // the name.
    EXPECT_EQ(cacheRelativePath("", ""), "file/file");
    EXPECT_EQ(cacheFilePath("/root", "a/b", "x/y.png"), "/root/a%2Fb/xy.png");
}

TEST(HostResolver, TakesTheFirstDataMemberThatIsAnAddress) {
    struct Case {
        const char* json;
        std::optional<QString> address;
    };
    // A data member that is no IPv4 address is passed over, not treated as a failure: the alias in
    // the first row, 999 as out of range in the second. "1.2.3" has only three parts, so nothing
    // is found.
    const Case cases[] = {
        {R"({"Status":0,"Answer":[{"type":5,"data":"cdn.example."},{"type":1,"data":"10.1.2.3"}]})",
         "10.1.2.3"},
        {R"({"Answer":[{"data":"999.1.1.1"},{"data":"1.2.3.4"}]})", "1.2.3.4"},
        {R"({"Status":3})", std::nullopt},
        {R"({"data": "1.2.3"})", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HostResolver::firstAddress(c.json), c.address) << c.json;
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik::files
