// The home screen's widgets over a fake home session: the wide and narrow layouts, the painted
// rows and what repaints them, the empty states and the search tabs in both languages, and the
// pin menu that only a folder offers.

#include "app/l10n/current_l10n.h"
#include "app/pages/home/chat_list_model.h"
#include "app/pages/home/chat_list_panel.h"
#include "app/pages/home/chat_list_view.h"
#include "app/pages/home/chat_search_pane.h"
#include "app/pages/home/dialog_tile.h"
#include "app/pages/home/home_page.h"
#include "app/pages/home/home_view_model.h"
#include "app/widgets/unread_badge.h"
#include "tests/app/pages/home/fake_home_session.h"
#include "tests/app/widgets/kit_test_support.h"
#include "vexo/src/core/log.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;

namespace {
namespace TOVIK_UNITY_ID {

// A home screen in its own window over a fake session the test keeps a hand on.
class HomeWidgetsTest : public ::testing::Test {
protected:
    // Destroying the window also destroys the view, its child, while the fixture members its
    // callbacks write to still exist. The language is shared by the whole process, so a test that
    // ends in Chinese would otherwise pass it on to the next one.
    void TearDown() override {
        window.reset();
        currentLanguage().setLocale(UiLocale{QStringLiteral("en")});
    }

    // Fill `seed` before calling this and use `session` afterwards, since opening moves the fake
    // into the view. Opening a second time needs a new seed.
    HomeView& open(QSize size) {
        HomeContext context;
        // The raw pointer is saved before ownership goes to the caller. A second call would hand
        // out null, because the seed is empty by then.
        context.session = [this]() -> std::unique_ptr<HomeSession> {
            session = seed.get();
            return std::move(seed);
        };
        context.openChat = [this](const QString& id, std::optional<std::int64_t> message) {
            opened.emplace_back(id, message);
        };
        // Stands in for the menu: it records whether pinning (true) or unpinning was offered and
        // runs the action at once, as if the user had chosen the entry. No popup has to be driven.
        context.showPinMenu = [this](QPoint, bool pin, std::function<void()> run) {
            menus.push_back(pin);
            run();
        };
        // Jobs run inline, so their results are there when the call returns and no test has to
        // wait for a thread.
        context.runner = [](std::function<void()> job) { job(); };
        window = std::make_unique<QWidget>();
        window->resize(size);
        view = new HomeView(std::move(context), window.get());
        view->setGeometry(window->rect());
        window->show();
        settle();
        return *view;
    }

    void resize(QSize size) {
        window->resize(size);
        view->setGeometry(window->rect());
        settle();
    }

    // Handling one event can post further ones, such as a layout request that leads to a paint, so
    // a single pass may stop halfway. The three passes do not wait for timers that are not yet
    // due.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
    }

    // Valid only while the chats tab is shown: chatList() is null on another tab.
    ChatListPanel& chats() { return *view->chatList(); }

    std::unique_ptr<FakeHomeSession> seed = std::make_unique<FakeHomeSession>();
    FakeHomeSession* session = nullptr;
    std::unique_ptr<QWidget> window;
    HomeView* view = nullptr;
    std::vector<std::pair<QString, std::optional<std::int64_t>>> opened;
    std::vector<bool> menus;
};

// Rows get the ids P-0, P-1 and so on, with matching titles "Friend 0", "Friend 1". The tests look
// rows up by these ids.
void seedDialogs(FakeHomeSession& session, int count) {
    for (int i = 0; i < count; ++i) {
        session.add(directRow(QStringLiteral("P-%1").arg(i), QStringLiteral("Friend %1").arg(i),
                              100 + i, QStringLiteral("hello %1").arg(i)));
    }
}

TEST_F(HomeWidgetsTest, WideWindowsSplitIntoTheListColumnAndTheDetailArea) {
    struct Case {
        QSize size;
        bool wide;
    };
    seedDialogs(*seed, 3);
    open(QSize(1000, 700));
    // The sizes pin each condition for the split: 1000x1100 is taller than wide, 640 is too low
    // where 660 is enough, and 690 is too narrow where 700 is enough. One window goes through them
    // all, so the layout also has to change in both directions while open.
    for (const auto& c :
         {Case{{1000, 700}, true}, Case{{1000, 1100}, false}, Case{{1200, 640}, false},
          Case{{700, 660}, true}, Case{{690, 660}, false}}) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height());
        resize(c.size);
        EXPECT_EQ(view->wide(), c.wide);
        EXPECT_EQ(view->tabPanel()->width(), c.wide ? 340 : c.size.width());
        EXPECT_EQ(view->nav().width(), c.wide ? 340 : c.size.width());
        EXPECT_EQ(view->detailPlaceholder()->isVisible(), c.wide);
        if (c.wide) {
            // The column covers x from 0 to 339, which leaves one pixel at 340 between the two
            // areas. QRect::right() is the last pixel inside, so a window 1000 wide ends at 999.
            EXPECT_EQ(view->detailArea().left(), 341);
            EXPECT_EQ(view->detailArea().right(), c.size.width() - 1);
        }
    }
}

TEST_F(HomeWidgetsTest, EmptyListAndDetailTextsInBothLanguages) {
    open(QSize(1000, 700));
    struct Case {
        const char* language;
        QString noChats;
        QString pick;
    };
    for (const auto& c : {Case{"en", "No chats yet", "Select a chat to start messaging"},
                          Case{"zh", "暂无聊天", "选择一个聊天开始发消息"}}) {
        // The language changes while the screen is open, so the texts must follow without the view
        // being rebuilt.
        currentLanguage().setLocale(UiLocale{QString::fromLatin1(c.language)});
        settle();
        ASSERT_NE(chats().emptyState(), nullptr);
        EXPECT_TRUE(chats().emptyState()->isVisible());
        EXPECT_EQ(chats().emptyState()->settings().title, c.noChats);
        EXPECT_EQ(view->detailPlaceholder()->settings().title, c.pick);
    }
}

TEST_F(HomeWidgetsTest, ANewMessageRepaintsItsOwnRowOnly) {
    seedDialogs(*seed, 6);
    open(QSize(1000, 700));
    ChatListView& list = chats().list();
    ASSERT_EQ(list.builtTiles(), 6);
    // Without this first paint, the initial drawing of each row would count as a repaint below.
    grabImage(*window); // everything painted once
    settle();
    std::map<QString, int> before;
    for (const auto& row : session->rows) {
        before[row.dialogId] = list.tileOf(row.dialogId)->paints();
    }
    session->changeRow(QStringLiteral("P-0"), [](DialogRow& row) {
        row.preview = QStringLiteral("new message");
        row.unread = 1;
    });
    settle();
    for (const auto& row : session->rows) {
        // The paint counters only grow, so the difference to the saved value is what the change
        // caused: one paint for P-0 and none for the other five.
        const int painted = list.tileOf(row.dialogId)->paints() - before[row.dialogId];
        EXPECT_EQ(painted, row.dialogId == "P-0" ? 1 : 0) << row.dialogId.toStdString();
    }
    EXPECT_EQ(list.tileOf(QStringLiteral("P-0"))->row().preview, QStringLiteral("new message"));
    // One read when the row was built and one after its change. P-3 stays at one, so the list did
    // not read all rows again.
    EXPECT_EQ(session->rowReads[QStringLiteral("P-0")], 2);
    EXPECT_EQ(session->rowReads[QStringLiteral("P-3")], 1);
    EXPECT_EQ(view->nav().badge(HomeViewModel::chats), 1);
}

TEST_F(HomeWidgetsTest, OnlyTheRowsInViewAreBuilt) {
    seedDialogs(*seed, 200);
    open(QSize(1000, 700));
    // Loose bounds on purpose: the exact number depends on the row height, but it must stay far
    // below the 200 dialogs.
    EXPECT_GT(chats().list().builtTiles(), 5);
    EXPECT_LT(chats().list().builtTiles(), 15);
}

// The fields of each "chat list first rows painted" record.
class PaintedRowsRecords final : public vexo::LogSink {
public:
    vexo::LogLevel minLevel() const override { return vexo::LogLevel::info; }
    // Other log records pass through the same sink and are dropped here, so the size of `records`
    // counts first paints only.
    void emit(const vexo::LogRecord& record) override {
        if (record.message != QLatin1String("chat list first rows painted")) {
            return;
        }
        std::map<QString, QString> fields;
        for (const auto& field : record.fields) {
            fields[field.key] = field.value;
        }
        records.push_back(std::move(fields));
    }
    std::vector<std::map<QString, QString>> records;
};

TEST_F(HomeWidgetsTest, TheFirstPaintOfTheTopRowsIsLoggedOnceWithTheirIds) {
    struct Case {
        int dialogs;
        std::size_t logged;
        const char* topIds;
    };
    auto sink = std::make_shared<PaintedRowsRecords>();
    vexo::Log::configure(sink);
    // The log configuration is global. The guard restores it even when a failed ASSERT leaves the
    // test early.
    const auto unconfigure = qScopeGuard([] { vexo::Log::reset(); });
    // An empty list logs nothing. With 200 dialogs there is still one record, which names just the
    // top two ids while its "rows" field gives the full 200.
    for (const auto& c : {Case{0, 0, ""}, Case{1, 1, "P-0"}, Case{200, 1, "P-0,P-1"}}) {
        SCOPED_TRACE(c.dialogs);
        sink->records.clear();
        // The old window goes before its successor is seeded, and a new seed is needed each round
        // because open() moved the last one away.
        window.reset();
        seed = std::make_unique<FakeHomeSession>();
        seedDialogs(*seed, c.dialogs);
        open(QSize(1000, 700));
        grabImage(*window);
        if (c.dialogs > 0) {
            // A changed row forces another paint after the first, which must not produce another
            // record. The empty case has no P-0 to change.
            session->changeRow(QStringLiteral("P-0"), [](DialogRow& row) { row.unread = 3; });
        }
        settle();
        grabImage(*window); // painted again: no second record
        ASSERT_EQ(sink->records.size(), c.logged);
        if (c.logged == 0) {
            continue;
        }
        auto& fields = sink->records.front();
        EXPECT_EQ(fields["topIds"].toStdString(), c.topIds);
        EXPECT_EQ(fields["rows"].toStdString(), std::to_string(c.dialogs));
        EXPECT_GT(fields["sinceProcessStartMs"].toLongLong(), 0);
        // Each seeded title contains "Friend", so finding that word in any field would mean a chat
        // title had leaked into the log.
        for (const auto& [key, value] : fields) {
            EXPECT_FALSE(value.contains(QStringLiteral("Friend"))) << "no chat title in the log";
        }
    }
}

TEST_F(HomeWidgetsTest, RowTrailingTexts) {
    const QDateTime now = QDateTime::currentDateTime();
    // The 150 unread messages exceed what the badge spells out, so it reads "99+". A time from
    // today is shown as hours and minutes.
    seed->add(directRow("P-1", "Today", 2, "hi", now.toMSecsSinceEpoch(), 150));
    // Zero for both time and unread count must give empty texts, not a date in 1970 or a "0"
    // badge.
    seed->add(directRow("P-2", "Never", 3, "", 0, 0));
    open(QSize(1000, 700));
    DialogTile* today = chats().list().tileOf(QStringLiteral("P-1"));
    ASSERT_NE(today, nullptr);
    EXPECT_EQ(today->timeText(), now.toString(QStringLiteral("HH:mm")));
    EXPECT_EQ(today->badgeText(), QStringLiteral("99+"));
    DialogTile* never = chats().list().tileOf(QStringLiteral("P-2"));
    EXPECT_EQ(never->timeText(), QString());
    EXPECT_EQ(never->badgeText(), QString());
    EXPECT_FALSE(never->showsPin());
}

TEST_F(HomeWidgetsTest, ClickingARowOpensItsChatAndMarksItOnWideWindows) {
    seedDialogs(*seed, 3);
    open(QSize(1000, 700));
    DialogTile* tile = chats().list().tileOf(QStringLiteral("P-1"));
    click(*tile);
    settle();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, QStringLiteral("P-1"));
    EXPECT_TRUE(chats().list().tileOf(QStringLiteral("P-1"))->selected());
    // The narrow layout has no detail area beside the list, so the open chat is no longer marked
    // there.
    resize(QSize(600, 900));
    EXPECT_FALSE(chats().list().tileOf(QStringLiteral("P-1"))->selected()) << "narrow: no mark";
}

// Sends the event straight to the widget, so its handler has run by the time this returns.
void rightClick(QWidget& widget) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, widget.rect().center(),
                            widget.mapToGlobal(widget.rect().center()));
    QApplication::sendEvent(&widget, &event);
}

TEST_F(HomeWidgetsTest, ThePinMenuOnlyOpensInsideAFolder) {
    seedDialogs(*seed, 3);
    ChatFolder folder;
    folder.key = QStringLiteral("f1");
    folder.name = QStringLiteral("Work");
    folder.include.dialogIds = {QStringLiteral("P-1"), QStringLiteral("P-2")};
    seed->folderList.push_back(folder);
    open(QSize(1000, 700));
    rightClick(*chats().list().tileOf(QStringLiteral("P-1")));
    EXPECT_TRUE(menus.empty()) << "no context action under All";

    ASSERT_TRUE(chats().chips().isVisible());
    // Chip 0 is All and chip 1 is the folder, which holds two of the three dialogs.
    click(chats().chips(), chats().chips().chipRect(1).center());
    settle();
    EXPECT_EQ(chats().model().shownIds(), (std::vector<QString>{"P-1", "P-2"}));
    rightClick(*chats().list().tileOf(QStringLiteral("P-2")));
    settle();
    // True means that pinning was offered, as P-2 was not pinned yet. The fixture ran the action
    // at once, so the folder and the tile already show the result.
    EXPECT_EQ(menus, std::vector<bool>{true});
    EXPECT_EQ(session->folderList[0].pinned, QStringList{"P-2"});
    EXPECT_TRUE(chats().list().tileOf(QStringLiteral("P-2"))->showsPin());
}

TEST_F(HomeWidgetsTest, SearchShowsItsTabsInBothLanguagesOnceThereIsAQuery) {
    seedDialogs(*seed, 3);
    open(QSize(1000, 700));
    click(chats().searchToggle());
    settle();
    ASSERT_TRUE(chats().searching());
    ASSERT_NE(chats().searchField(), nullptr);
    EXPECT_EQ(chats().searchPane(), nullptr) << "an empty query still shows the list";

    // Matches regardless of case, and only one of the titles "Friend 0" to "Friend 2" fits.
    QTest::keyClicks(&chats().searchField()->input(), QStringLiteral("friend 1"));
    settle();
    ChatSearchPane* pane = chats().searchPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->tabLabel(0), QStringLiteral("Chats"));
    EXPECT_EQ(pane->tabLabel(1), QStringLiteral("Messages"));
    ASSERT_EQ(pane->list().rows().size(), 1u);
    EXPECT_EQ(pane->list().rows()[0].title, QStringLiteral("Friend 1"));

    click(*pane, pane->tabRect(1).center());
    settle();
    EXPECT_TRUE(pane->showsEmpty());
    EXPECT_EQ(pane->emptyText(), QStringLiteral("No messages found"));

    // The same pane is checked again after the switch, so it must relabel itself in place,
    // including the empty text.
    currentLanguage().setLocale(UiLocale{QStringLiteral("zh")});
    settle();
    EXPECT_EQ(pane->tabLabel(0), QStringLiteral("聊天"));
    EXPECT_EQ(pane->tabLabel(1), QStringLiteral("消息"));
    EXPECT_EQ(pane->emptyText(), QStringLiteral("未找到消息"));

    // Closing the search removes the pane, so `pane` must not be used from here on.
    click(chats().searchToggle());
    settle();
    EXPECT_FALSE(chats().searching());
    EXPECT_EQ(chats().searchPane(), nullptr);
}

TEST_F(HomeWidgetsTest, TheBottomBarSwitchesTabsAndTheAvatarOpensTheSettings) {
    seedDialogs(*seed, 2);
    open(QSize(600, 900));
    click(view->nav(), view->nav().cellRect(1).center());
    settle();
    EXPECT_EQ(view->model().tab(), HomeViewModel::contacts);
    // The list is gone while contacts are shown, so chats() may be called again only after the
    // switch back.
    EXPECT_EQ(view->chatList(), nullptr);
    click(view->nav(), view->nav().cellRect(0).center());
    settle();
    ASSERT_NE(view->chatList(), nullptr);
    ASSERT_NE(chats().header().leading(), nullptr);
    click(*chats().header().leading());
    settle();
    EXPECT_EQ(view->model().tab(), HomeViewModel::settings);
}

} // namespace TOVIK_UNITY_ID
} // namespace
