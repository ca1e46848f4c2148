// The stored JSON form of chat folders: member order, kept unknown parts, what is refused, and
// the folder ids.

#include "app/core/folders/chat_folder.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace tovik;

namespace {
namespace TOVIK_UNITY_ID {

// Checks the JSON text of a chat folder in both directions: what encode() writes, what decode()
// takes or refuses, and what copyWith() carries over. The tests that read a stored folder decode a
// literal text under the shared key below, then compare fields or the text written back. Expected
// texts are compared as strings, so member order, spacing and number form are part of what is
// fixed here. The key is handed to decode() beside the text because the JSON has no member for it.
// The last test looks only at how keys are made.
const QString kKey = QStringLiteral("k1");

TEST(ChatFolderTest, EncodeWritesTheKnownMembersInOrderAndTypesInTheirFixedOrder) {
    FolderRule include;
    // Added as read, private, read but expected in the text as private, read: neither the order of
    // the calls nor the repeat may show.
    include.addType(ChatType::read);
    include.addType(ChatType::private_);
    include.addType(ChatType::read);
    include.dialogIds = {QStringLiteral("G-1")};
    // create() takes the exclude rule before the include rule. Both are FolderRule, so swapping
    // them would still compile and only the expected text would tell.
    ChatFolder folder =
        ChatFolder::create(1700000000000, FolderRule{}, include, QStringLiteral("Work \"é\""));
    folder.pinned = {QStringLiteral("U-1-2")};
    // In the raw literal the backslash before the inner quote is part of the text, so the quote
    // must come out escaped while the é is written as it is.
    EXPECT_EQ(folder.encode(),
              QStringLiteral(R"({"name":"Work \"é\"","include":{"types":["private","read"],)"
                             R"("dialogIds":["G-1"]},"exclude":{"types":[],"dialogIds":[]},)"
                             R"("pinned":["U-1-2"],"created":1700000000000})"));
}

TEST(ChatFolderTest, UnknownMembersAndTypesSurviveARoundTripByteForByte) {
    const QString stored = QStringLiteral(
        R"({"name":"Friends","include":{"types":["future","groups","private",7,"groups"],)"
        R"("dialogIds":["b","a"],"zRule":{"x":1},"aRule":null},)"
        R"("exclude":{"types":["read"],"dialogIds":[]},"pinned":["a"],"created":5,)"
        R"("color":"#ff0000","icon":{"set":2,"weight":1.5}})");
    const auto folder = ChatFolder::decode(kKey, stored);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->key, kKey);
    EXPECT_EQ(folder->name, QStringLiteral("Friends"));
    // Decoding keeps known types in the order read and drops the second "groups", giving groups,
    // private. The fixed order, private before groups, appears only when the folder is encoded.
    EXPECT_EQ(folder->include.types, (std::vector{ChatType::groups, ChatType::private_}));
    EXPECT_EQ(folder->include.dialogIds, (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(folder->created, 5);
    // Known types first in their fixed order, then the unknown entries as read; extra members
    // after the known ones in the order read.
    const QString written =
        QStringLiteral(R"({"name":"Friends","include":{"types":["private","groups","future",7],)"
                       R"("dialogIds":["b","a"],"zRule":{"x":1},"aRule":null},)"
                       R"("exclude":{"types":["read"],"dialogIds":[]},"pinned":["a"],"created":5,)"
                       R"("color":"#ff0000","icon":{"set":2,"weight":1.5}})");
    EXPECT_EQ(folder->encode(), written);
    // The stored text had its types out of order, so it differs from the first one written. From
    // then on the text is a fixed point: decoding and encoding it again must change nothing.
    EXPECT_EQ(ChatFolder::decode(kKey, written)->encode(), written);
}

TEST(ChatFolderTest, MalformedFoldersDecodeToNothing) {
    const QString valid = QStringLiteral(
        R"({"name":"N","include":{"types":[],"dialogIds":[]},"exclude":{"types":[],"dialogIds":[]},"pinned":[],"created":1})");
    // Shows that the base text is accepted. Apart from the first two cases, each text below is
    // this one with a single thing changed, so a refusal can be traced to that change.
    ASSERT_TRUE(ChatFolder::decode(kKey, valid));
    // The numbers are chosen for their form: 1.0 equals 1 but is refused for being written as a
    // float, and 18446744073709551615 is 2^64 - 1, which is too large for a signed 64-bit integer.
    const struct {
        const char* why;
        const char* text;
    } cases[] = {
        {"not JSON", R"({"name":)"},
        {"not an object", R"([1,2])"},
        {"created is a float",
         R"({"name":"N","include":{"types":[],"dialogIds":[]},"exclude":{"types":[],"dialogIds":[]},"pinned":[],"created":1.0})"},
        {"created is a string",
         R"({"name":"N","include":{"types":[],"dialogIds":[]},"exclude":{"types":[],"dialogIds":[]},"pinned":[],"created":"1"})"},
        {"created beyond 64 bits",
         R"({"name":"N","include":{"types":[],"dialogIds":[]},"exclude":{"types":[],"dialogIds":[]},"pinned":[],"created":18446744073709551615})"},
        {"pinned holds a number",
         R"({"name":"N","include":{"types":[],"dialogIds":[]},"exclude":{"types":[],"dialogIds":[]},"pinned":["a",2],"created":1})"},
        {"name missing",
         R"({"include":{"types":[],"dialogIds":[]},"exclude":{"types":[],"dialogIds":[]},"pinned":[],"created":1})"},
        {"name not a string",
         R"({"name":1,"include":{"types":[],"dialogIds":[]},"exclude":{"types":[],"dialogIds":[]},"pinned":[],"created":1})"},
        {"exclude missing",
         R"({"name":"N","include":{"types":[],"dialogIds":[]},"pinned":[],"created":1})"},
        {"rule without types",
         R"({"name":"N","include":{"dialogIds":[]},"exclude":{"types":[],"dialogIds":[]},"pinned":[],"created":1})"},
        {"rule types not an array",
         R"({"name":"N","include":{"types":"private","dialogIds":[]},"exclude":{"types":[],"dialogIds":[]},"pinned":[],"created":1})"},
        {"rule dialog id not a string",
         R"({"name":"N","include":{"types":[],"dialogIds":[3]},"exclude":{"types":[],"dialogIds":[]},"pinned":[],"created":1})"},
        {"rule not an object",
         R"({"name":"N","include":[],"exclude":{"types":[],"dialogIds":[]},"pinned":[],"created":1})"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(ChatFolder::decode(kKey, QString::fromUtf8(c.text))) << c.why;
    }
}

TEST(ChatFolderTest, CopyWithKeepsIdentityAndUnknownPartsAndReplacesWhatIsGiven) {
    const auto folder = ChatFolder::decode(
        kKey,
        QStringLiteral(
            R"({"name":"A","include":{"types":["groups"],"dialogIds":["x"]},)"
            R"("exclude":{"types":[],"dialogIds":[]},"pinned":["x"],"created":3,"extra":true})"));
    ASSERT_TRUE(folder);
    FolderRule exclude;
    exclude.addType(ChatType::read);
    // The two ways of giving nothing differ. The {} for the pinned list results in an empty list,
    // so "x" is no longer pinned, while std::nullopt for the include rule keeps the old rule with
    // its dialog "x".
    const auto copy = folder->copyWith({}, QStringLiteral("B"), std::nullopt, exclude);
    EXPECT_EQ(copy.key, kKey);
    EXPECT_EQ(copy.created, 3);
    EXPECT_EQ(copy.name, QStringLiteral("B"));
    EXPECT_TRUE(copy.pinned.isEmpty());
    EXPECT_EQ(copy.include.dialogIds, QStringList{QStringLiteral("x")});
    EXPECT_TRUE(copy.exclude.hasType(ChatType::read));
    // "created" is the last of the known members, so the end of the text shows both that the time
    // was kept and that the unknown member still follows it.
    EXPECT_TRUE(copy.encode().endsWith(QStringLiteral(R"("created":3,"extra":true})")));
    EXPECT_EQ(folder->name, QStringLiteral("A")) << "the original is untouched";
}

TEST(ChatFolderTest, FolderIdsAreRandomVersionFourUuids) {
    // The literal 4 is the UUID version, and [89ab] is the digit that holds the variant bits.
    // Upper-case digits do not match.
    const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 500; ++i) {
        const QString id = newFolderId();
        ASSERT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    // The set drops repeats, so 500 entries mean that no id came twice. With 122 random bits in
    // such an id, a repeat would point at the generator and not at chance.
    EXPECT_EQ(seen.size(), 500);
    // The arguments are the same, yet the keys differ: create() makes a new key on each call and
    // does not derive it from the content.
    EXPECT_NE(ChatFolder::create(1, {}, {}, {}).key, ChatFolder::create(1, {}, {}, {}).key);
}

} // namespace TOVIK_UNITY_ID
} // namespace
