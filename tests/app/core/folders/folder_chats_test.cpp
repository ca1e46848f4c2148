// Which dialogs a chat folder shows, and in which order.

#include "app/core/folders/folder_chats.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace tovik;

namespace {
namespace TOVIK_UNITY_ID {

using DialogPtr = std::shared_ptr<proto::Dialog>;

DialogPtr direct(const char* id, std::int32_t uid, std::int64_t updated, std::int32_t unread) {
    auto dialog = std::make_shared<proto::Dialog>();
    dialog->setDialogId(QString::fromLatin1(id));
    dialog->setTarget(proto::DialogTargetUid{uid});
    dialog->setLastUpdated(updated);
    if (unread > 0) {
        dialog->setUnreadCount(unread);
    }
    return dialog;
}

DialogPtr group(const char* id, std::int32_t gid, std::int64_t updated, std::int32_t unread) {
    auto dialog = direct(id, 0, updated, unread);
    dialog->setTarget(proto::DialogTargetGid{gid});
    return dialog;
}

QStringList idsOf(const std::vector<DialogPtr>& dialogs) {
    QStringList ids;
    for (const auto& d : dialogs) {
        ids << d->dialogId();
    }
    return ids;
}

ChatFolder folderWith(FolderRule include, FolderRule exclude = {}, QStringList pinned = {}) {
    ChatFolder folder =
        ChatFolder::create(1, std::move(exclude), std::move(include), QStringLiteral("F"));
    folder.pinned = std::move(pinned);
    return folder;
}

FolderRule types(std::initializer_list<ChatType> list) {
    FolderRule rule;
    for (const auto type : list) {
        rule.addType(type);
    }
    return rule;
}

FolderRule ids(QStringList list) {
    FolderRule rule;
    rule.dialogIds = std::move(list);
    return rule;
}

class FolderChatsTest : public ::testing::Test {
protected:
    std::vector<DialogPtr> dialogs{
        direct("U-1-2", 2, 500, 0), group("G-1", 1, 400, 3), direct("U-1-3", 3, 300, 1),
        group("G-2", 2, 200, 0),    group("G-3", 3, 400, 2),
    };
};

TEST_F(FolderChatsTest, RulesByKindAndById) {
    const struct {
        const char* name;
        ChatFolder folder;
        QStringList shown;
    } cases[] = {
        {"groups with unread messages",
         folderWith(types({ChatType::groups}), types({ChatType::read})),
         {"G-1", "G-3"}},
        {"private chats", folderWith(types({ChatType::private_})), {"U-1-2", "U-1-3"}},
        {"read chats", folderWith(types({ChatType::read})), {"U-1-2", "G-2"}},
        {"by id, whatever the kind", folderWith(ids({"G-2", "U-1-3"})), {"U-1-3", "G-2"}},
        {"included and excluded by id is hidden",
         folderWith(ids({"G-2", "U-1-3"}), ids({"G-2"})),
         {"U-1-3"}},
        {"excluded by kind beats included by id",
         folderWith(ids({"G-2", "U-1-3"}), types({ChatType::read})),
         {"U-1-3"}},
        {"an empty include rule shows nothing", folderWith({}), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(idsOf(folderChats(c.folder, dialogs)), c.shown) << c.name;
    }
}

TEST_F(FolderChatsTest, PinnedFirstInPinnedOrderThenNewestFirstTiesById) {
    auto include = types({ChatType::groups, ChatType::private_});
    // G-3 and G-1 share a stamp: the id decides. U-1-3 is pinned although it is older.
    EXPECT_EQ(idsOf(folderChats(folderWith(include, {}, {"G-2", "U-1-3"}), dialogs)),
              (QStringList{"G-2", "U-1-3", "U-1-2", "G-1", "G-3"}));
    // A pinned id that is not in the list takes no place; one that the exclude rule hides
    // does not show.
    EXPECT_EQ(
        idsOf(folderChats(folderWith(include, ids({"U-1-3"}), {"U-9", "U-1-3", "G-2"}), dialogs)),
        (QStringList{"G-2", "U-1-2", "G-1", "G-3"}));
}

TEST_F(FolderChatsTest, AnIdPinnedTwiceTakesItsLaterPlace) {
    // G-2's rank is 2, the same as the unpinned ones' (two distinct pinned ids), so the newer
    // G-1 goes before it.
    const auto folder = folderWith(types({ChatType::groups}), {}, {"G-2", "G-3", "G-2"});
    EXPECT_EQ(idsOf(folderChats(folder, dialogs)), (QStringList{"G-3", "G-1", "G-2"}));
}

} // namespace TOVIK_UNITY_ID
} // namespace
