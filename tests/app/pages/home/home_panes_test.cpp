// The home screen as the shell of the screens opened from its tabs, under a real router and its
// screen stack: chats become the Chats tab's root, detail screens the current tab's root on wide
// windows, stacked panes lie over a root in the detail area and are asked before they are
// replaced; the layouts switch live at the wide threshold. Input is real clicks.

#include "app/pages/home/chat_list_panel.h"
#include "app/pages/home/chat_list_view.h"
#include "app/pages/home/dialog_tile.h"
#include "app/pages/home/home_page.h"
#include "app/pages/home/home_panes.h"
#include "app/widgets/page_scaffold.h"
#include "tests/app/pages/home/fake_home_session.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/support/run_task.h"
#include "vexo/src/anim/pane.h"
#include "vexo/src/navi/screen_stack.h"
#include "vexo/src/navi/x_router.h"
#include "vexo/src/navi/x_router_view.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;

namespace {
namespace TOVIK_UNITY_ID {

// A chat screen as the home sees it: equal to another for the same dialog.
class PaneTestChat final : public vexo::Screen {
public:
    explicit PaneTestChat(QString dialogId) : dialogId(std::move(dialogId)) {}
    QWidget* buildPresenter(QWidget* parent) override {
        presenter = new QWidget(parent);
        return presenter;
    }
    bool equals(const vexo::Screen& other) const override {
        const auto* chat = dynamic_cast<const PaneTestChat*>(&other);
        return chat && chat->dialogId == dialogId;
    }
    std::size_t hash() const override { return qHash(dialogId); }
    bool handleBack() override { return std::exchange(consumesBack, false); }

    QString dialogId;
    bool consumesBack = false;
    QPointer<QWidget> presenter;
};

// A detail screen of a tab (a settings page, a profile).
class PaneTestDetail : public vexo::Screen {
public:
    QWidget* buildPresenter(QWidget* parent) override {
        presenter = new QWidget(parent);
        return presenter;
    }
    QPointer<QWidget> presenter;
};

// A stacked pane with unsaved input: answers `mayLeave` as the test says, after the test
// opens its gate when it has one.
class PaneTestEditor final : public PaneTestDetail, public vexo::PaneStacked {
public:
    QCoro::Task<bool> mayLeave() override {
        ++asked;
        if (gate) {
            co_await *gate;
        }
        co_return answer;
    }
    bool answer = true;
    int asked = 0;
    Gate* gate = nullptr;
};

class HomePanesTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            seed->add(directRow(QStringLiteral("P-%1").arg(i), QStringLiteral("Friend %1").arg(i),
                                100 + i, QStringLiteral("hi %1").arg(i)));
        }
        HomeContext context;
        context.session = [this]() -> std::unique_ptr<HomeSession> { return std::move(seed); };
        context.runner = [](std::function<void()> job) { job(); };
        context.openChat = [this](const QString& id, std::optional<std::int64_t>) {
            router->push(std::make_shared<PaneTestChat>(id));
        };
        context.chatOf = [](const vexo::Screen& screen) -> std::optional<QString> {
            if (const auto* chat = dynamic_cast<const PaneTestChat*>(&screen)) {
                return chat->dialogId;
            }
            return std::nullopt;
        };
        // The Settings tab: one button that opens the next detail screen the test prepared.
        context.settingsPanel = [this](QWidget* parent, const HomePanelLink& link) -> QWidget* {
            auto* button = new QPushButton(QStringLiteral("Profile"), parent);
            QObject::connect(button, &QPushButton::clicked, [this, link] {
                if (nextDetail) {
                    link.selectDetail(std::exchange(nextDetail, nullptr));
                }
            });
            settingsButton = button;
            return button;
        };
        home = std::make_shared<HomePage>(std::move(context));
        router = std::make_unique<vexo::XRouter>(home);
    }

    void TearDown() override {
        view.reset();
        router->popAll();
        QApplication::processEvents();
        router.reset();
    }

    void open(QSize size) {
        view = std::make_unique<vexo::XRouterView>(*router);
        view->resize(size);
        view->show();
        settle();
    }

    void resize(QSize size) {
        view->resize(size);
        settle();
    }

    void settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
        runFrames(time, std::chrono::milliseconds(400)); // transitions end
    }

    HomeView& homeView() { return *home->view(); }

    void clickRow(const QString& id) {
        DialogTile* tile = homeView().chatList()->list().tileOf(id);
        ASSERT_NE(tile, nullptr) << id.toStdString();
        click(*tile);
        settle();
    }

    void clickTab(int tab) {
        click(homeView().nav(), homeView().nav().cellRect(tab).center());
        settle();
    }

    // The rectangle of a screen's entry within the router's view; empty when not shown.
    QRect entryOf(const vexo::Screen& screen) {
        QWidget* entry = view->stack().entryWidget(screen);
        return entry && entry->isVisible() ? entry->geometry() : QRect();
    }

    // Opens a detail of the Settings tab by clicking its panel.
    void openSettingsDetail(std::shared_ptr<PaneTestDetail> detail) {
        nextDetail = std::move(detail);
        ASSERT_NE(settingsButton, nullptr);
        click(*settingsButton);
        settle();
    }

    FakeTime time;
    std::unique_ptr<FakeHomeSession> seed = std::make_unique<FakeHomeSession>();
    std::shared_ptr<HomePage> home;
    std::unique_ptr<vexo::XRouter> router;
    std::unique_ptr<vexo::XRouterView> view;
    std::shared_ptr<PaneTestDetail> nextDetail;
    QPointer<QPushButton> settingsButton;
};

TEST_F(HomePanesTest, WideWindowsShowTheChatInTheDetailAreaAndANewChatReplacesIt) {
    open(QSize(1200, 800));
    ASSERT_TRUE(home->panes().beside());
    EXPECT_TRUE(homeView().detailPlaceholder()->isVisible());
    clickRow(QStringLiteral("P-1"));
    ASSERT_EQ(home->panes().hosted().size(), 1u);
    auto first = std::dynamic_pointer_cast<PaneTestChat>(home->panes().hosted()[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(entryOf(*first), QRect(341, 0, 1200 - 341, 800));
    EXPECT_FALSE(homeView().detailPlaceholder()->isVisible());
    EXPECT_TRUE(homeView().chatList()->list().tileOf(QStringLiteral("P-1"))->selected());
    EXPECT_TRUE(router->stack().isEmpty()) << "hosted, not stacked";

    clickRow(QStringLiteral("P-2"));
    EXPECT_TRUE(first->popped()) << "the previous chat leaves once the new one is in place";
    ASSERT_EQ(home->panes().hosted().size(), 1u);
    EXPECT_EQ(*home->panes().openDialog(), QStringLiteral("P-2"));
    EXPECT_TRUE(homeView().chatList()->list().tileOf(QStringLiteral("P-2"))->selected());

    // The open chat again: revealed unchanged, no second screen.
    const auto open = home->panes().hosted()[0];
    clickRow(QStringLiteral("P-2"));
    ASSERT_EQ(home->panes().hosted().size(), 1u);
    EXPECT_EQ(home->panes().hosted()[0], open);
    EXPECT_FALSE(open->popped());
}

TEST_F(HomePanesTest, TheLayoutsSwitchLiveAtTheWideThreshold) {
    open(QSize(800, 900)); // portrait, not wider than 1100: narrow
    ASSERT_FALSE(home->panes().beside());
    clickRow(QStringLiteral("P-0"));
    const auto chat = home->panes().hosted().at(0);
    EXPECT_EQ(entryOf(*chat), QRect(0, 0, 800, 900)) << "narrow: the chat covers the home";

    struct Case {
        QSize size;
        bool wide;
    };
    for (const auto& c : {Case{{1000, 700}, true}, Case{{1000, 1100}, false},
                          Case{{1200, 640}, false}, Case{{1200, 800}, true}}) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height());
        resize(c.size);
        EXPECT_EQ(home->panes().beside(), c.wide);
        EXPECT_EQ(entryOf(*chat), c.wide ? QRect(341, 0, c.size.width() - 341, c.size.height())
                                         : QRect(QPoint(0, 0), c.size));
        EXPECT_FALSE(chat->popped()) << "nothing is popped when the layout changes";
    }
}

// The view applies a change of layout a turn after the resize; a screen opened within that turn
// (a chat from a link or a notification as the window comes up wide) stands beside the list at
// once, rather than covering it until the turn ends.
TEST_F(HomePanesTest, AScreenOpenedAsTheWindowWidensStandsBesideTheListAtOnce) {
    const auto chat = std::make_shared<PaneTestChat>(QStringLiteral("P-1"));
    const auto detail = std::make_shared<PaneTestDetail>();
    const struct {
        const char* name;
        int tab;
        std::function<void()> openIt;
        vexo::ScreenPtr screen;
    } cases[] = {
        {"a chat", HomePanes::chats, [&] { router->push(chat); }, chat},
        {"a settings detail", HomePanes::settings, [&] { runTask(home->selectDetail(detail)); },
         detail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(QSize(800, 900));
        clickTab(c.tab);
        ASSERT_FALSE(home->panes().beside());
        view->resize(1200, 800);
        QApplication::sendPostedEvents(view.get(), QEvent::Resize);
        ASSERT_TRUE(homeView().wide()) << "the view has seen the new width";
        c.openIt();
        EXPECT_TRUE(home->panes().beside());
        EXPECT_TRUE(router->stack().isEmpty()) << "hosted, not stacked over the window";
        EXPECT_EQ(entryOf(*c.screen).width(), 1200 - 341) << "in the detail area from the start";
        settle();
        EXPECT_EQ(entryOf(*c.screen), QRect(341, 0, 1200 - 341, 800));
        router->popAll();
        settle();
        view.reset();
    }
}

TEST_F(HomePanesTest, NarrowToWideOpensOnTheTabOfTheScreenOnTop) {
    open(QSize(800, 900));
    clickTab(HomePanes::contacts);
    // A chat opened from the Contacts tab (a contact's profile, say) covers the home while the
    // tab stays Contacts.
    auto chat = std::make_shared<PaneTestChat>(QStringLiteral("P-0"));
    router->push(chat);
    settle();
    EXPECT_EQ(home->panes().tab(), HomePanes::contacts);
    EXPECT_EQ(entryOf(*chat), QRect(0, 0, 800, 900));
    resize(QSize(1200, 800));
    EXPECT_EQ(home->panes().tab(), HomePanes::chats);
    EXPECT_EQ(homeView().nav().index(), HomePanes::chats);
}

TEST_F(HomePanesTest, SettingsDetailsOpenBesideTheListAndStackedPanesLieOverThem) {
    open(QSize(1200, 800));
    clickRow(QStringLiteral("P-0"));
    const auto chat = home->panes().hosted().at(0);
    clickTab(HomePanes::settings);
    EXPECT_TRUE(entryOf(*chat).isEmpty()) << "the chat hides with its tab";
    EXPECT_TRUE(homeView().detailPlaceholder()->isVisible());

    auto folders = std::make_shared<PaneTestDetail>();
    openSettingsDetail(folders);
    EXPECT_EQ(entryOf(*folders), QRect(341, 0, 1200 - 341, 800));
    ASSERT_NE(folders->presenter, nullptr);
    EXPECT_TRUE(DetailPane::contains(*folders->presenter));
    EXPECT_EQ(DetailPane::maxWidthOf(*folders->presenter), 640.0);
    EXPECT_FALSE(DetailPane::stacks(*folders->presenter));

    auto editor = std::make_shared<PaneTestEditor>();
    router->push(editor); // the folder list opens its editor
    settle();
    EXPECT_TRUE(router->stack().isEmpty());
    EXPECT_EQ(entryOf(*editor), QRect(341, 0, 1200 - 341, 800));
    EXPECT_TRUE(DetailPane::stacks(*editor->presenter));

    // Another detail: the editor refuses to leave, so nothing changes.
    editor->answer = false;
    auto profile = std::make_shared<PaneTestDetail>();
    openSettingsDetail(profile);
    EXPECT_EQ(editor->asked, 1);
    EXPECT_FALSE(editor->popped());
    EXPECT_FALSE(folders->popped());
    EXPECT_EQ(profile->presenter, nullptr);

    // It agrees: the profile becomes the root, the editor and the folder list leave.
    editor->answer = true;
    openSettingsDetail(profile);
    EXPECT_TRUE(editor->popped());
    EXPECT_TRUE(folders->popped());
    EXPECT_EQ(entryOf(*profile), QRect(341, 0, 1200 - 341, 800));

    // Back on the Chats tab the chat shows again, the same screen.
    clickTab(HomePanes::chats);
    EXPECT_FALSE(chat->popped());
    EXPECT_EQ(entryOf(*chat), QRect(341, 0, 1200 - 341, 800));
    EXPECT_TRUE(entryOf(*profile).isEmpty());
}

TEST_F(HomePanesTest, NarrowDetailsArePushedOverTheWholeWindow) {
    open(QSize(800, 900));
    clickTab(HomePanes::settings);
    auto profile = std::make_shared<PaneTestDetail>();
    openSettingsDetail(profile);
    ASSERT_EQ(router->stack().length(), 1u);
    EXPECT_EQ(router->stack().first(), profile);
    EXPECT_EQ(entryOf(*profile), QRect(0, 0, 800, 900));
    EXPECT_FALSE(DetailPane::contains(*profile->presenter));

    // A stacked pane with no shown root goes over the whole window too.
    router->popAll();
    settle();
    auto editor = std::make_shared<PaneTestEditor>();
    router->push(editor);
    settle();
    EXPECT_EQ(router->stack().length(), 1u);
}

TEST_F(HomePanesTest, BackGoesToTheTopHostedScreenFirst) {
    open(QSize(1200, 800));
    EXPECT_FALSE(home->handleBack()) << "nothing hosted: not handled";
    clickRow(QStringLiteral("P-1"));
    auto chat = std::dynamic_pointer_cast<PaneTestChat>(home->panes().hosted().at(0));
    chat->consumesBack = true; // it closes its own search first
    EXPECT_TRUE(router->backDispatcher().didPopRoute());
    EXPECT_FALSE(chat->popped());
    EXPECT_TRUE(router->backDispatcher().didPopRoute());
    EXPECT_TRUE(chat->popped());
    settle();
    EXPECT_TRUE(home->panes().hosted().empty());
    EXPECT_TRUE(homeView().detailPlaceholder()->isVisible());
    EXPECT_FALSE(router->backDispatcher().didPopRoute());
}

TEST_F(HomePanesTest, ShowChatsAsksStackedPanesAndStaysWhenOneRefuses) {
    open(QSize(1200, 800));
    clickTab(HomePanes::settings);
    auto folders = std::make_shared<PaneTestDetail>();
    openSettingsDetail(folders);
    Gate question;
    auto editor = std::make_shared<PaneTestEditor>();
    editor->gate = &question;
    editor->answer = false;
    router->push(editor);
    settle();

    auto refused = home->showChats();
    EXPECT_TRUE(question.isWaiting()) << "the editor is asking the user";
    question.open();
    EXPECT_FALSE(runTask(std::move(refused)));
    EXPECT_FALSE(editor->popped());
    EXPECT_EQ(home->panes().tab(), HomePanes::settings);

    question.reset();
    editor->answer = true;
    auto agreed = home->showChats();
    question.open();
    EXPECT_TRUE(runTask(std::move(agreed)));
    settle();
    EXPECT_TRUE(editor->popped());
    EXPECT_FALSE(folders->popped()) << "the tab's root stays";
    EXPECT_EQ(home->panes().tab(), HomePanes::chats);
}

} // namespace TOVIK_UNITY_ID
} // namespace
