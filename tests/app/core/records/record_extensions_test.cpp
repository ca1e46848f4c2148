/*
 * Checks the free helpers that read a dialog's target and id, a user's name and kind, an avatar's
 * file and the bytes of a message content. The tests build small records in memory, call a helper
 * and compare its answer, where an empty optional means there is nothing to show. The dialog()
 * builder feeds the dialog tests, and FakePeople answers the lookups that dialogAvatarFile makes.
 * No database, network or signed-in account is involved.
 */
#include "app/core/db/account_schema.h"
#include "app/core/records/record_extensions.h"

#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>

using namespace proto;

namespace {
namespace TOVIK_UNITY_ID {

Dialog dialog(QString id, DialogTarget target) {
    Dialog d;
    d.setDialogId(std::move(id));
    d.setTarget(std::move(target));
    return d;
}

TEST(DialogTargets, GroupAndOneToOne) {
    EXPECT_TRUE(isGroup(dialog("G-5", DialogTargetGid{5})));
    // Holding a gid is not enough: gid 0 makes the dialog neither a group nor one-to-one, and it
    // has no avatar id.
    EXPECT_FALSE(isGroup(dialog("G-0", DialogTargetGid{0})));
    EXPECT_FALSE(isP2p(dialog("G-0", DialogTargetGid{0})));
    EXPECT_FALSE(avatarId(dialog("G-0", DialogTargetGid{0})).has_value());
    EXPECT_TRUE(isP2p(dialog("U-1-3", DialogTargetUid{3})));
    EXPECT_EQ(avatarId(dialog("U-1-3", DialogTargetUid{3})), 3);
    EXPECT_EQ(avatarId(dialog("G-9", DialogTargetGid{9})), 9);
    EXPECT_FALSE(avatarId(dialog("x", DialogTargetNone{})).has_value());
}

TEST(GidFromDialogId, AcceptedAndRefusedForms) {
    // The part after "G-" is read as a number, with a base prefix, a plus sign and outer spaces
    // allowed: "0x1F" is 1 * 16 + 15 = 31. Zero and negative numbers are refused, and the prefix
    // must be a capital G.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"G-12", 12},
        {"G-0x1F", 31},
        {"G- 12 ", 12},
        {"G-+7", 7},
        {"G-0", std::nullopt},
        {"G--5", std::nullopt},
        {"G-abc", std::nullopt},
        {"g-12", std::nullopt},
        {"12", std::nullopt},
        {"G-", std::nullopt},
        {"G-1 2", std::nullopt},
    };
    for (const auto& [id, expected] : cases) {
        EXPECT_EQ(gidFromDialogId(QString::fromLatin1(id)), expected) << id;
    }
}

TEST(ResolveGroupId, GivesGroupTargetsOnlyWhereMissing) {
    // The id wins over a target that is not a group: "G-8" turns uid 3 into gid 8.
    auto named = dialog("G-8", DialogTargetUid{3});
    resolveGroupId(named);
    EXPECT_EQ(named.target(), DialogTarget(DialogTargetGid{8}));

    // A gid that is already set stays, even when the id names another one.
    auto already = dialog("G-8", DialogTargetGid{5});
    resolveGroupId(already);
    EXPECT_EQ(already.target(), DialogTarget(DialogTargetGid{5}));

    auto direct = dialog("U-1-2", DialogTargetUid{2});
    resolveGroupId(direct);
    EXPECT_EQ(direct.target(), DialogTarget(DialogTargetUid{2}));

    // 99999999999 fits in the 64 bits that gidFromDialogId returns but not in 32, and the target
    // must stay as it was.
    auto tooLarge = dialog("G-99999999999", DialogTargetNone{});
    resolveGroupId(tooLarge);
    EXPECT_EQ(tooLarge.target(), DialogTarget(DialogTargetNone{}));
}

TEST(UserDisplay, NamesAndKinds) {
    EXPECT_EQ(displayName(nullptr, 7), QStringLiteral("User 7"));
    User ann;
    ann.setNickname(QStringLiteral("Ann"));
    EXPECT_EQ(displayName(&ann, 7), QStringLiteral("Ann"));
    User unnamed;
    // A username does not replace a missing nickname, so the name falls back to the uid passed in.
    unnamed.setUsername(QStringLiteral("bob"));
    EXPECT_EQ(displayName(&unnamed, 9), QStringLiteral("User 9"));

    User plain;
    EXPECT_FALSE(isBot(&plain));
    // value() gives an empty string when the key is absent, so "normal" shows that the type is in
    // the JSON after isBot has read it.
    EXPECT_EQ(plain.toJson().value("type", std::string()), "normal")
        << "the getter stored the default";
    EXPECT_FALSE(isBot(nullptr));
    User bot;
    bot.setType(UserType::bot);
    EXPECT_TRUE(isBot(&bot));
    EXPECT_FALSE(isAdmin(&bot));
}

TEST(AvatarFile, OnlyTheLowResolutionFileAndNothingStoredByAsking) {
    User none;
    EXPECT_FALSE(avatarFile(none).has_value());
    // Must come after avatarFile(none), since it checks that asking did not create an avatar.
    EXPECT_FALSE(none.hasAvatar());

    User hiResOnly;
    Avatar avatar;
    MediaFile hiRes;
    FileInfo file;
    file.setFileId(QStringLiteral("f-hi"));
    hiRes.setFile(file);
    avatar.setHiRes(hiRes);
    hiResOnly.setAvatar(avatar);
    // With only the high-resolution file set the answer is empty; there is no fallback to the
    // larger file.
    EXPECT_FALSE(avatarFile(hiResOnly).has_value());

    Group group;
    MediaFile loRes;
    file.setFileId(QStringLiteral("f-lo"));
    loRes.setFile(file);
    avatar.setLoRes(loRes);
    group.setAvatar(avatar);
    ASSERT_TRUE(avatarFile(group).has_value());
    EXPECT_EQ(avatarFile(group)->fileId(), QStringLiteral("f-lo"));
}

// Returns pointers into its own maps, so they hold as long as the entry does. An unknown id gives
// nullptr, and find() is used because operator[] would insert an entry and is not const.
class FakePeople final : public KnownPeople {
public:
    std::map<std::int64_t, Group> groups;
    std::map<std::int64_t, User> users;
    const Group* knownGroup(std::int64_t gid) const override {
        const auto it = groups.find(gid);
        return it == groups.end() ? nullptr : &it->second;
    }
    const User* knownUser(std::int64_t uid) const override {
        const auto it = users.find(uid);
        return it == users.end() ? nullptr : &it->second;
    }
};

TEST(DialogAvatarFile, LooksUpTheKnownGroupOrUser) {
    FakePeople people;
    FileInfo file;
    file.setFileId(QStringLiteral("g"));
    MediaFile lo;
    lo.setFile(file);
    Avatar avatar;
    avatar.setLoRes(lo);
    people.groups[4].setAvatar(avatar);
    EXPECT_EQ(dialogAvatarFile(people, dialog("G-4", DialogTargetGid{4}))->fileId(),
              QStringLiteral("g"));
    EXPECT_FALSE(dialogAvatarFile(people, dialog("G-5", DialogTargetGid{5})).has_value());
    EXPECT_FALSE(dialogAvatarFile(people, dialog("U-1-2", DialogTargetUid{2})).has_value());
}

TEST(ContentOf, FormatErrorsGiveNothing) {
    // Empty bytes are a valid content with nothing in it, which differs from bytes that cannot be
    // parsed and give no content at all.
    const auto empty = contentOf(QByteArray());
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(std::holds_alternative<ContentContentNone>(empty->content()));
    EXPECT_FALSE(contentOf(QByteArray(1, '\0')).has_value());

    Text text;
    text.setText(QStringLiteral("Hello ÄÖ"));
    Content content(Content::Fields{.content = ContentContentText{text}});
    EXPECT_EQ(tovik::db::textOfContent(content.toBytes()), QStringLiteral("Hello ÄÖ"));
    EXPECT_FALSE(tovik::db::textOfContent(QByteArray(1, '\0')).has_value());
}

} // namespace TOVIK_UNITY_ID
} // namespace
