// Chat folders of a signed-in client against the simulator: kept as shared preferences, shared
// with the user's other devices, and matched against the account's real dialog list.

#include "app/core/folders/folder_chats.h"
#include "app/core/folders/folder_store.h"
#include "app/core/prefs/preferences_service.h"
#include "app/core/records/record_extensions.h"
#include "app/net/rpc_exceptions.h"
#include "app/shell/account_wiring.h"
#include "tests/app/core/dialogs/dialogs_test_support.h"

#include <algorithm>

using namespace tovik;
using tovik::test::runTask;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

// Follows chat folders through a signed-in client: FolderStore saves them as preferences on the
// simulator, and the tests read them back from the store, from the raw preference or on a second
// client of the same user. This function is handed to start(), restart() and the second client, so
// all of them run with the same account services. The fixture signs alice in and waits for folders
// and dialogs before a test begins. Rules are then matched against the dialogs she really has, and
// the expected ids are worked out from that list instead of being written down.
void wireProduction(AccountSession& graph) {
    wireAccountServices(graph);
}

QStringList idsOf(const std::vector<std::shared_ptr<proto::Dialog>>& dialogs) {
    QStringList ids;
    for (const auto& d : dialogs) {
        ids << d->dialogId();
    }
    return ids;
}

FolderRule ofTypes(std::initializer_list<ChatType> types) {
    FolderRule rule;
    for (const auto type : types) {
        rule.addType(type);
    }
    return rule;
}

class FoldersE2eTest : public test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        start(wireProduction);
        signIn("alice", "alice123");
        // Signing in does not wait for the catch-up. Without this wait a test could compare a
        // folder with an empty dialog list, or save before the store has loaded.
        ASSERT_TRUE(waitUntil([&] {
            return store().loaded() && graph().dialogServices().dialogs.sweeps() > 0 &&
                   !dialogs().empty();
        }));
    }

    FolderStore& store() { return graph().services().get<FolderStore>(); }
    PreferencesService& prefs() { return graph().services().get<PreferencesService>(); }
    const std::vector<std::shared_ptr<proto::Dialog>>& dialogs() {
        return graph().dialogServices().dialogs.dialogs();
    }
    // The smaller uid comes first, so both sides of a chat get the same id: uids 7 and 3 give
    // "U-3-7" whichever of them is alice.
    QString directDialog(const char* other) {
        const int a = uidOf("alice");
        const int b = uidOf(other);
        return QStringLiteral("U-%1-%2").arg(std::min(a, b)).arg(std::max(a, b));
    }
    // Keeps the order of the dialog list, so the result can be compared directly with a folder
    // that pins nothing.
    QStringList listedWhere(const std::function<bool(const proto::Dialog&)>& test) {
        QStringList ids;
        for (const auto& d : dialogs()) {
            if (test(*d)) {
                ids << d->dialogId();
            }
        }
        return ids;
    }
};

TEST_F(FoldersE2eTest, SavedFoldersJoinTheListAndShowTheDialogsTheirRulesName) {
    int rebuilds = 0;
    graph().addListener([&] { ++rebuilds; });
    // No types and one dialog id: as the exclude rule it hides the chat with bob and no other.
    FolderRule notBob = ofTypes({});
    notBob.dialogIds << directDialog("bob");
    // This folder is saved first but has the later creation time, 2 against 1. The order checked
    // below can therefore come only from the creation time, not from the order of saving.
    const auto people =
        ChatFolder::create(2, notBob, ofTypes({ChatType::private_}), QStringLiteral("People"));
    const auto groups =
        ChatFolder::create(1, {}, ofTypes({ChatType::groups}), QStringLiteral("Groups"));
    runTask(store().save(people));
    runTask(store().save(groups));
    // A lower bound, because the listener hears of changes in the whole account and one save may
    // notify more than once.
    EXPECT_GE(rebuilds, 2) << "the account follows the folders";

    ASSERT_EQ(store().folders().size(), 2u);
    EXPECT_EQ(store().folders()[0].key, groups.key) << "oldest first";
    EXPECT_EQ(store().folders()[1].key, people.key);

    const QStringList groupIds = listedWhere([](const auto& d) { return proto::isGroup(d); });
    ASSERT_FALSE(groupIds.isEmpty());
    // Compares the order as well as the ids: without pinned dialogs the folder must show the
    // groups just as the dialog list has them.
    EXPECT_EQ(idsOf(folderChats(store().folders()[0], dialogs())), groupIds);

    const QStringList shown = idsOf(folderChats(store().folders()[1], dialogs()));
    EXPECT_TRUE(shown.contains(directDialog("carol")));
    EXPECT_FALSE(shown.contains(directDialog("bob"))) << "excluded by id";
    for (const QString& id : groupIds) {
        EXPECT_FALSE(shown.contains(id));
    }
}

TEST_F(FoldersE2eTest, FoldersOfTheOtherDeviceArriveAndTheirDeletionClearsTheSelection) {
    test::SecondClient other(*sim, *configs, wireProduction);
    other.signIn("alice", "alice123");
    auto& otherStore = other.graph().services().get<FolderStore>();
    ASSERT_TRUE(waitUntil([&] { return otherStore.loaded(); }));

    const auto folder =
        ChatFolder::create(7, {}, ofTypes({ChatType::read}), QStringLiteral("Read"));
    runTask(otherStore.save(folder));
    // The task above ends when the other client's save is done. The folder reaches this client
    // later, by itself, so its arrival has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return store().folders().size() == 1; }));
    // The encoded text covers every member at once, but not the key, which is compared separately
    // below.
    EXPECT_EQ(store().folders()[0].encode(), folder.encode());

    store().select(&store().folders()[0]);
    ASSERT_TRUE(store().selected());
    EXPECT_EQ(store().selected()->key, folder.key);

    runTask(otherStore.remove(folder));
    ASSERT_TRUE(waitUntil([&] { return store().folders().empty(); }));
    // The selected folder went with the deletion, so the store must not go on naming a folder that
    // is no longer in its list.
    EXPECT_FALSE(store().selected());
}

TEST_F(FoldersE2eTest, PinningPutsADialogOnTopAndIncludesItUnpinningKeepsItIncluded) {
    const QString bob = directDialog("bob");
    const QString carol = directDialog("carol");
    const auto folder =
        ChatFolder::create(1, {}, ofTypes({ChatType::groups}), QStringLiteral("Pinned"));
    runTask(store().save(folder));

    // The folder is taken from the store again for each call, because a pin works on the folder it
    // is given: the second must start from the one that already has carol pinned.
    runTask(store().pin(store().folders()[0], carol));
    runTask(store().pin(store().folders()[0], bob));
    ChatFolder saved = store().folders()[0];
    // Pinning carol and then bob gives bob, carol here, since a new pin goes to the front, but
    // carol, bob in the include rule, where the id is added at the end.
    EXPECT_EQ(saved.pinned, (QStringList{bob, carol}));
    EXPECT_EQ(saved.include.dialogIds, (QStringList{carol, bob}));
    const QStringList shown = idsOf(folderChats(saved, dialogs()));
    // Two pinned chats and at least one group. With fewer, the check of the first two would not
    // show that they come before others.
    ASSERT_GE(shown.size(), 3);
    EXPECT_EQ(shown.mid(0, 2), (QStringList{bob, carol})) << "pinned first, in pinned order";

    runTask(store().unpin(saved, bob));
    saved = store().folders()[0];
    EXPECT_EQ(saved.pinned, QStringList{carol});
    EXPECT_TRUE(saved.include.dialogIds.contains(bob));
}

TEST_F(FoldersE2eTest, FoldersWithTheSameCreationTimeAreOrderedByKey) {
    // Saved as b, a, z with the times 5, 5, 1. The oldest, z, comes first, and the tie at 5 is
    // settled by the key, which puts a before b. The random key from create() is replaced to make
    // that order predictable.
    for (const char* key : {"b-key", "a-key", "z-key"}) {
        ChatFolder folder = ChatFolder::create(key[0] == 'z' ? 1 : 5, {}, {}, QStringLiteral("F"));
        folder.key = QString::fromLatin1(key);
        runTask(store().save(folder));
    }
    QStringList keys;
    for (const auto& folder : store().folders()) {
        keys << folder.key;
    }
    EXPECT_EQ(keys, (QStringList{"z-key", "a-key", "b-key"}));
}

TEST_F(FoldersE2eTest, MalformedStoredFoldersAreLeftOutAndKeptAndExtraMembersSurviveAnEdit) {
    // Written through the preferences and not the store, since the store would only write text
    // that it encoded itself.
    runTask(prefs().set(FolderStore::kCategory, QStringLiteral("bad"),
                        QStringLiteral(R"({"name":"X","created":1.5})")));
    const QString stored = QStringLiteral(
        R"({"name":"Mine","include":{"types":["groups","someday"],"dialogIds":[],"rank":3},)"
        R"("exclude":{"types":[],"dialogIds":[]},"pinned":[],"created":4,"theme":"green"})");
    runTask(prefs().set(FolderStore::kCategory, QStringLiteral("good"), stored));
    ASSERT_EQ(store().folders().size(), 1u);
    EXPECT_EQ(store().folders()[0].key, QStringLiteral("good"));

    runTask(store().pin(store().folders()[0], directDialog("bob")));
    const auto value = runTask(prefs().get(FolderStore::kCategory, QStringLiteral("good")));
    ASSERT_TRUE(value);
    // One arg() call fills both %1 places, as QString::arg replaces every occurrence of the lowest
    // marker. The pin may change only "dialogIds" and "pinned"; "someday", "rank" and "theme" must
    // stay where they were.
    EXPECT_EQ(*value, QStringLiteral(R"({"name":"Mine","include":{"types":["groups","someday"],)"
                                     R"("dialogIds":["%1"],"rank":3},)"
                                     R"("exclude":{"types":[],"dialogIds":[]},"pinned":["%1"],)"
                                     R"("created":4,"theme":"green"})")
                          .arg(directDialog("bob")));
    EXPECT_TRUE(runTask(prefs().get(FolderStore::kCategory, QStringLiteral("bad"))))
        << "an undecodable folder stays untouched";
}

TEST_F(FoldersE2eTest, ARefusedSaveLeavesTheListAsItWas) {
    const auto folder = ChatFolder::create(1, {}, {}, QStringLiteral("F"));
    sim->faults().script(132, {.status = 500});
    // The scripted 500 reaches the caller as an exception, and the folder must not be left in the
    // list as if it had been saved.
    EXPECT_THROW(runTask(store().save(folder)), RpcServerException);
    EXPECT_TRUE(store().folders().empty());
}

TEST_F(FoldersE2eTest, ARestartShowsTheStoredFoldersBeforeAnySweep) {
    const auto folder = ChatFolder::create(1, {}, {}, QStringLiteral("Kept"));
    runTask(store().save(folder));
    restart(wireProduction);
    ASSERT_TRUE(runTask(session().restoreSession()));
    // Both must hold at once: no load has finished since the restart, yet the folder is already
    // listed. It therefore comes from what this client stored locally.
    EXPECT_FALSE(store().loaded());
    ASSERT_EQ(store().folders().size(), 1u);
    EXPECT_EQ(store().folders()[0].name, QStringLiteral("Kept"));
    EXPECT_FALSE(store().selected()) << "the selection is not stored";
}

} // namespace TOVIK_UNITY_ID
} // namespace
