// The chat-folder screens under a real router with the home screen as its home: the folder
// list, the editor (its Save rule, the leave question, save and delete failures, pills) and
// the chat picker (offered types, search, Done and back), driven by clicks and typing.

#include "app/l10n/current_l10n.h"
#include "app/pages/home/add_chats_model.h"
#include "app/pages/home/add_chats_page.h"
#include "app/pages/home/chat_folders_page.h"
#include "app/pages/home/folder_editor_page.h"
#include "app/pages/home/home_page.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/pills.h"
#include "app/widgets/search_field.h"
#include "app/widgets/settings_rows.h"
#include "app/widgets/text_field.h"
#include "app/widgets/text_label.h"
#include "tests/app/pages/home/fake_home_session.h"
#include "tests/app/widgets/kit_test_support.h"
#include "vexo/src/navi/screen_stack.h"
#include "vexo/src/navi/x_router.h"
#include "vexo/src/navi/x_router_view.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;

namespace {
namespace TOVIK_UNITY_ID {

// A session handed to every screen, kept by the test: each screen gets its own wrapper.
class SharedFolderSession final : public HomeSession {
public:
    // Keeps a reference, so the inner session must outlive each wrapper. All wrappers share its
    // folders and its emitter, which lets one screen see what another saved.
    explicit SharedFolderSession(FakeHomeSession& inner) : _inner(inner) {}
    vexo::Emitter& changes() override { return _inner.changes(); }
    vexo::Emitter* rowChanges(const QString& id) override { return _inner.rowChanges(id); }
    std::optional<OwnUser> ownUser() const override { return _inner.ownUser(); }
    std::vector<ListedDialog> listedDialogs() const override { return _inner.listedDialogs(); }
    DialogRow row(const QString& id, const AppLocalizations& texts) override {
        return _inner.row(id, texts);
    }
    std::vector<ChatFolder> folders() const override { return _inner.folders(); }
    std::optional<QString> selectedFolderKey() const override { return _inner.selectedFolderKey(); }
    void selectFolder(const std::optional<QString>& key) override { _inner.selectFolder(key); }
    std::vector<QString> folderDialogIds(const ChatFolder& folder) const override {
        return _inner.folderDialogIds(folder);
    }
    QCoro::Task<void> saveFolder(ChatFolder folder) override {
        return _inner.saveFolder(std::move(folder));
    }
    QCoro::Task<void> pinInFolder(ChatFolder folder, QString id, bool pin) override {
        return _inner.pinInFolder(std::move(folder), std::move(id), pin);
    }
    QCoro::Task<void> deleteFolder(ChatFolder folder) override {
        return _inner.deleteFolder(std::move(folder));
    }
    MessageSearchFn messageSearch() const override { return _inner.messageSearch(); }

private:
    FakeHomeSession& _inner;
};

// The key is overwritten after create() so that a test can name the folder, and `created` gives it
// its place in the sorted list. Both rules start empty; `ids` then fills the included dialogs.
ChatFolder storedFolder(const QString& key, const QString& name, std::int64_t created,
                        QStringList ids = {}) {
    ChatFolder folder = ChatFolder::create(created, {}, {}, name);
    folder.key = key;
    folder.include.dialogIds = std::move(ids);
    return folder;
}

// Each test starts with the home page as the router's root, two dialogs, P-1 (Bob) and P-2
// (Carol), and no folders. Tests push screens, call settle() so that their views exist and
// transitions finish, and then click.
class FolderScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        session.add(directRow(QStringLiteral("P-1"), QStringLiteral("Bob"), 101, {}));
        session.add(directRow(QStringLiteral("P-2"), QStringLiteral("Carol"), 102, {}));
        // A screen owns the session it receives, so the factory returns a fresh wrapper per call
        // while the fixture keeps the real state.
        context.session = [this]() -> std::unique_ptr<HomeSession> {
            return std::make_unique<SharedFolderSession>(session);
        };
        // A fixed clock, so that times taken from the context are the same on each run.
        context.now = [] { return std::int64_t(1'700'000'000'000); };
        home = std::make_shared<HomePage>();
        router = std::make_unique<vexo::XRouter>(home);
        view = std::make_unique<vexo::XRouterView>(*router);
        view->resize(600, 900);
        view->show();
    }

    // The view goes first because it refers to the router. The screens are popped while the router
    // still exists, and pending events run before it is destroyed. The language is shared by the
    // whole process, so it is put back to English for the next test.
    void TearDown() override {
        view.reset();
        router->popAll();
        QApplication::processEvents();
        router.reset();
        currentLanguage().setLocale(UiLocale{QStringLiteral("en")});
    }

    // Several passes, because handling one event can post another; then fake time moves on by 400
    // ms to end transitions without real waiting.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
        runFrames(time, std::chrono::milliseconds(400));
    }

    // Null both for an empty stack and when the last screen is of another type, so callers assert
    // on the result before using it.
    template <typename S> std::shared_ptr<S> top() {
        return router->stack().isEmpty() ? nullptr
                                         : std::dynamic_pointer_cast<S>(router->stack().last());
    }

    // Without a folder the editor starts a new one. The returned pointer keeps the screen alive
    // after it leaves the stack, so a test can still read popped().
    std::shared_ptr<FolderEditorPage> openEditor(std::optional<ChatFolder> folder = {}) {
        auto editor = std::make_shared<FolderEditorPage>(context, std::move(folder));
        router->push(editor);
        settle();
        return editor;
    }

    // Answers the question on top of the router: confirm or cancel.
    void answer(bool confirm) {
        auto question = top<TovikDialog>();
        // A failed assertion here returns from this helper alone; the calling test carries on.
        ASSERT_NE(question, nullptr) << "no question open";
        if (confirm) {
            question->confirm();
        } else {
            question->pop();
        }
        settle();
    }

    void type(TovikTextField& field, const QString& text) {
        field.input().setFocus();
        // Selecting first makes the typed text replace the old text instead of adding to it.
        field.input().selectAll();
        QTest::keyClicks(&field.input(), text);
        settle();
    }

    int questionsOpen() {
        int count = 0;
        for (const auto& screen : router->stack()) {
            // A popped dialog may still be on the stack while it leaves, so it is not counted.
            count += dynamic_cast<TovikDialog*>(screen.get()) && !screen->popped() ? 1 : 0;
        }
        return count;
    }

    FakeTime time;
    // Declared before the context, the screens and the router so that it is destroyed after them:
    // their wrappers refer to it.
    FakeHomeSession session;
    FolderScreensContext context;
    std::shared_ptr<HomePage> home;
    std::unique_ptr<vexo::XRouter> router;
    std::unique_ptr<vexo::XRouterView> view;
};

TEST_F(FolderScreensTest, TheListShowsAllThenTheFoldersOldestFirstAndOpensTheEditor) {
    // Stored with creation times 20, 10 and 20. Row 0 is All, so sorting puts Family at row 1,
    // where the stored order would have Work. Work and Bots share a time, and their order is left
    // unchecked.
    session.folderList = {storedFolder(QStringLiteral("b"), QStringLiteral("Work"), 20),
                          storedFolder(QStringLiteral("a"), QStringLiteral("Family"), 10),
                          storedFolder(QStringLiteral("c"), QStringLiteral("Bots"), 20)};
    auto list = std::make_shared<ChatFoldersPage>(context);
    router->push(list);
    settle();
    ASSERT_NE(list->view(), nullptr);
    ASSERT_EQ(list->view()->folderRows().size(), 4u) << "All, then the three folders";

    click(*list->view()->folderRows()[1]); // the oldest: Family
    settle();
    auto editor = top<FolderEditorPage>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->model()->folder()->key, QStringLiteral("a"));
    editor->pop();
    settle();

    click(list->view()->createRow());
    settle();
    // Looked up again, because the earlier pointer still holds the popped editor.
    editor = top<FolderEditorPage>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->model()->isNew());
    EXPECT_EQ(editor->view()->scaffold().header().title(), QStringLiteral("New Folder"));
}

TEST_F(FolderScreensTest, SaveNeedsANameAndANewFolderEndsOnTheChatsTabSelected) {
    // Starts away from the Chats tab, so that ending there can be put down to the save.
    home->selectTab(HomePanes::settings);
    auto editor = openEditor();
    FolderEditorView& form = *editor->view();
    EXPECT_FALSE(form.saveAction().hasTap());
    type(form.nameField(), QStringLiteral("   "));
    EXPECT_FALSE(form.saveAction().hasTap()) << "spaces only";
    type(form.nameField(), QStringLiteral("  Work "));
    ASSERT_TRUE(form.saveAction().hasTap());
    click(form.saveAction());
    settle();
    ASSERT_EQ(session.folderList.size(), 1u);
    EXPECT_EQ(session.folderList[0].name, QStringLiteral("Work")) << "saved trimmed";
    // The new folder's key is not known in advance, so the selection is compared with whatever key
    // was stored.
    EXPECT_EQ(session.selected, session.folderList[0].key);
    EXPECT_TRUE(editor->popped());
    EXPECT_EQ(home->panes().tab(), HomePanes::chats);
}

TEST_F(FolderScreensTest, ASaveFailureOfAnyKindShowsTheErrorAndKeepsSaveEnabled) {
    auto editor = openEditor();
    type(editor->view()->nameField(), QStringLiteral("Work"));
    // A plain runtime_error stands for a failure of no special type; the editor has to catch more
    // than the session's own errors.
    session.saveFailure = std::make_exception_ptr(std::runtime_error("link down"));
    click(editor->view()->saveAction());
    settle();
    EXPECT_FALSE(editor->popped());
    // Visibility is asked relative to the form, so the check does not depend on whether the window
    // itself is on screen.
    EXPECT_TRUE(editor->view()->saveError().isVisibleTo(editor->view()));
    EXPECT_TRUE(editor->view()->saveAction().hasTap());
    // The typed name has to survive the failure so that the user can press Save again.
    EXPECT_EQ(editor->view()->nameField().text(), QStringLiteral("Work"));
}

TEST_F(FolderScreensTest, BackOnADirtyEditorAsksOnceAndStayKeepsIt) {
    auto editor = openEditor();
    EXPECT_FALSE(editor->handleBack()) << "clean: back pops without asking";
    type(editor->view()->nameField(), QStringLiteral("Draft"));
    // A swipe would leave without the question, so it is off while there are changes.
    EXPECT_FALSE(editor->canSwipeBack());
    // True means that the back was handled: the editor opened its question instead of leaving.
    EXPECT_TRUE(router->backDispatcher().didPopRoute());
    // Called before events are processed, so it arrives right behind the first. It must be
    // consumed without stacking another question, which the count of 1 checks.
    EXPECT_TRUE(editor->handleBack()); // a second back while the question is open
    settle();
    EXPECT_EQ(questionsOpen(), 1);
    answer(false); // Stay
    EXPECT_FALSE(editor->popped());
    EXPECT_EQ(questionsOpen(), 0);

    // Asking again after Stay shows that the guard against a second question is lifted once the
    // first is answered.
    EXPECT_TRUE(router->backDispatcher().didPopRoute());
    settle();
    answer(true); // Leave
    EXPECT_TRUE(editor->popped());
}

TEST_F(FolderScreensTest, RemovingAndAddingAChatAgainLeavesTheEditorClean) {
    // Three stored ids, but SetUp lists just P-1 and P-2, so "gone" has no row to make a pill
    // from.
    session.folderList = {
        storedFolder(QStringLiteral("a"), QStringLiteral("Pals"), 1,
                     {QStringLiteral("P-1"), QStringLiteral("P-2"), QStringLiteral("gone")})};
    auto editor = openEditor(session.folderList[0]);
    auto pills = editor->view()->section(true)->findChildren<SelectablePill*>();
    ASSERT_EQ(pills.size(), 2) << "no pill for a dialog the account no longer lists";
    EXPECT_EQ(pills[0]->label(), QStringLiteral("Bob"));
    click(*pills[0]);
    settle();
    EXPECT_TRUE(editor->model()->changed());
    EXPECT_FALSE(editor->model()->include().dialogIds.contains(QStringLiteral("P-1")));
    // An id without a pill must stay in the rule, or editing a folder would silently drop dialogs
    // that are not listed at the moment.
    EXPECT_TRUE(editor->model()->include().dialogIds.contains(QStringLiteral("gone")));

    // The picker puts it back at the end: the order changed, the set did not.
    click(*editor->view()->section(true)->findChild<SettingsActionRow*>());
    settle();
    auto picker = top<AddChatsPage>();
    ASSERT_NE(picker, nullptr);
    ASSERT_NE(picker->view()->chatRow(QStringLiteral("P-1")), nullptr);
    click(*picker->view()->chatRow(QStringLiteral("P-1")));
    settle();
    click(*picker->view()->findChild<HeaderAction*>(QStringLiteral("add-chats-done")));
    settle();
    EXPECT_TRUE(picker->popped());
    // The ids went from [P-1, P-2, gone] to [P-2, gone, P-1]. A comparison that minds the order
    // would call this a change and ask on leaving.
    EXPECT_FALSE(editor->model()->changed());
    EXPECT_TRUE(editor->canSwipeBack());
}

TEST_F(FolderScreensTest, ThePickerOffersTheRulesTypesAndBackKeepsTheEditorsRule) {
    auto editor = openEditor();
    click(*editor->view()->findChild<SettingsActionRow*>(QStringLiteral("folder-include-add")));
    settle();
    auto include = top<AddChatsPage>();
    ASSERT_NE(include, nullptr);
    // Including offers private chats and groups but not read chats; excluding, checked below,
    // offers read chats but not private ones.
    EXPECT_NE(include->view()->typeRow(ChatType::private_), nullptr);
    EXPECT_NE(include->view()->typeRow(ChatType::groups), nullptr);
    EXPECT_EQ(include->view()->typeRow(ChatType::read), nullptr);
    click(*include->view()->typeRow(ChatType::groups));
    click(*include->view()->chatRow(QStringLiteral("P-2")));
    settle();
    // The picker works on its own copy of the rule and hands it over on Done, so the group type
    // and P-2 chosen above are dropped.
    include->pop(); // back: nothing reaches the editor
    settle();
    EXPECT_TRUE(editor->model()->include().types.empty());
    EXPECT_TRUE(editor->model()->include().dialogIds.isEmpty());

    click(*editor->view()->findChild<SettingsActionRow*>(QStringLiteral("folder-exclude-add")));
    settle();
    auto exclude = top<AddChatsPage>();
    ASSERT_NE(exclude, nullptr);
    EXPECT_EQ(exclude->view()->typeRow(ChatType::private_), nullptr);
    EXPECT_NE(exclude->view()->typeRow(ChatType::read), nullptr);
    // Matches neither Bob nor Carol, so the group of chats disappears along with any note under
    // it.
    QTest::keyClicks(&exclude->view()->search().input(), QStringLiteral("zzz"));
    settle();
    EXPECT_EQ(exclude->view()->chatsGroup(), nullptr) << "nothing matches";
    // The note is searched for under the chat types by its English opening words, which is why the
    // language has to be English here.
    const auto footers = exclude->view()->typesGroup()->findChildren<TextLabel*>();
    EXPECT_TRUE(std::any_of(footers.begin(), footers.end(), [](const TextLabel* label) {
        return label->text().startsWith(QStringLiteral("Exclude takes priority"));
    })) << "the priority note moves to the chat types";
}

TEST_F(FolderScreensTest, DeleteAsksFirstAndAFailureKeepsTheEditorOpen) {
    session.folderList = {storedFolder(QStringLiteral("a"), QStringLiteral("Pals"), 1)};
    auto editor = openEditor(session.folderList[0]);
    ASSERT_NE(editor->view()->deleteRow(), nullptr);

    click(*editor->view()->deleteRow());
    settle();
    answer(false);
    // The fake counts attempts, so zero shows that the session was not even called.
    EXPECT_EQ(session.deletes, 0) << "cancelled: nothing deleted";

    session.deleteFailure = std::make_exception_ptr(std::runtime_error("refused"));
    click(*editor->view()->deleteRow());
    settle();
    answer(true);
    EXPECT_FALSE(editor->popped());
    EXPECT_TRUE(editor->view()->deleteError()->isVisibleTo(editor->view()));

    // With the failure cleared, the same editor tries again, which shows that a failed delete
    // leaves its row usable.
    session.deleteFailure = nullptr;
    click(*editor->view()->deleteRow());
    settle();
    answer(true);
    EXPECT_TRUE(session.folderList.empty());
    EXPECT_TRUE(editor->popped());
}

// Tests the picker's model without a router or widgets: first the search over titles, then the
// order in which toggles leave the rule.
TEST(AddChatsModel, FiltersByTitleAndTogglesKeepOrder) {
    AddChatsModel model(true, FolderRule{});
    const std::vector<ListedDialog> dialogs{{QStringLiteral("A"), 0, QStringLiteral("Bob"), {}},
                                            {QStringLiteral("B"), 0, QStringLiteral("50% off"), {}},
                                            {QStringLiteral("C"), 0, QStringLiteral("bobby"), {}}};
    struct Case {
        const char* search;
        std::vector<QString> ids;
    };
    // An empty search keeps all three. "  BOB " is trimmed and compared without case, so it finds
    // Bob and bobby. "%" is taken literally and finds just "50% off", and "x" finds nothing.
    for (const Case& c :
         {Case{"", {"A", "B", "C"}}, Case{"  BOB ", {"A", "C"}}, Case{"%", {"B"}}, Case{"x", {}}}) {
        model.setSearch(QString::fromUtf8(c.search));
        std::vector<QString> ids;
        for (const auto& dialog : model.filter(dialogs)) {
            ids.push_back(dialog.dialogId);
        }
        EXPECT_EQ(ids, c.ids) << c.search;
    }
    // The search still stands at "x", which matches nothing, yet toggling works by id. The ids go
    // [A], [A, B], [B], [B, A]: a chat that is put back joins at the end.
    model.toggleChat(QStringLiteral("A"));
    model.toggleChat(QStringLiteral("B"));
    model.toggleChat(QStringLiteral("A"));
    model.toggleChat(QStringLiteral("A"));
    EXPECT_EQ(model.rule().dialogIds, QStringList({QStringLiteral("B"), QStringLiteral("A")}));
    // The same for types: groups on, private on, groups off leaves private alone.
    model.toggleType(ChatType::groups);
    model.toggleType(ChatType::private_);
    model.toggleType(ChatType::groups);
    EXPECT_EQ(model.rule().types, std::vector<ChatType>{ChatType::private_});
}

} // namespace TOVIK_UNITY_ID
} // namespace
