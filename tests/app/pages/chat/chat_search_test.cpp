// The chat screen's search through its real widgets and keys: Ctrl+F opens it over the body,
// typing runs one query per pause, further pages load while the results scroll, a chosen hit is
// located and highlighted in the stream while the search fades out, Escape and the bar's back
// control close it. Also the title tap and the bar's buttons.

#include "app/core/design/design_motion.h"
#include "app/core/records/record_extensions.h"
#include "app/l10n/current_l10n.h"
#include "app/models/chat/message_selection.h"
#include "app/models/stream/section_kinds.h"
#include "app/pages/chat/chat_page.h"
#include "app/pages/chat/chat_search.h"
#include "app/widgets/back_chevron.h"
#include "app/widgets/buttons.h"
#include "app/widgets/chat_search_view.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/empty_state.h"
#include "app/widgets/message/message_search_row.h"
#include "app/widgets/page_scroll_body.h"
#include "app/widgets/search_field.h"
#include "tests/app/models/chat/fake_chat_dialog.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/support/fake_time.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::chatText;
using test::FakeChatDialog;

// Runs the whole chat page with its search answered from memory. SetUp puts 130 messages in
// `held`, from which both the page's dialog and searchHeld are fed. Keys go to the focused widget,
// the fake clock lets the typing pause run out, and the query is then answered on the same thread
// because the worker runs its job at once. The tests read the outcome from the search's stage, its
// rows and the lists that the context's callbacks fill.
void settleChatSearch() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

// A key pressed where the keyboard focus is (the window when nothing has it), as the
// application delivers it.
void pressKey(QWidget& window, int keyCode, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused ? focused : &window, static_cast<Qt::Key>(keyCode), modifiers);
}

// Wheel notches down over the result list until `done` holds or the list stops moving.
void wheelDownUntil(PageScrollBody& list, test::FakeTime& time, const std::function<bool()>& done) {
    // The limit of 200 notches ends the loop even if `done` never holds and the list never comes
    // to rest.
    for (int i = 0; i < 200 && !done(); ++i) {
        const double before = list.offset();
        const QPointF at = QRectF(list.rect()).center();
        // The two points are the pixel and the angle delta; an angle of -120 is one notch down.
        // The event is sent straight to the list, so the position of the real pointer plays no
        // part.
        QWheelEvent wheel(at, list.mapToGlobal(at), QPoint(0, -120), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&list, &wheel);
        // A notch may start a scroll animation, which has to finish before the offsets can be
        // compared.
        for (int frame = 0; frame < 100 && time.wantsFrames(); ++frame) {
            time.frame();
        }
        settleChatSearch();
        // Standing still is not enough to stop. A page loaded by this notch raises maxOffset, and
        // the loop then goes on into the new rows; the events are settled first so that such a
        // page is counted.
        if (list.offset() == before && list.offset() == list.maxOffset()) {
            return;
        }
    }
}

// The dialog's stored text messages as the search reads them: pages of 50 below a cursor,
// newest first.
InChatSearchPage searchHeld(const std::vector<proto::Message>& held, const QString& query,
                            const std::optional<db::SearchKey>& after) {
    InChatSearchPage page;
    // `held` runs from oldest to newest, so walking it backwards gives the newest hits first.
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        const auto content = proto::contentOf(it->content().toByteArray());
        const auto* text =
            content ? std::get_if<proto::ContentContentText>(&content->content()) : nullptr;
        // Messages whose content cannot be parsed or is not text are passed over, as are texts
        // without the query.
        if (!text || !text->text.text().contains(query, Qt::CaseInsensitive)) {
            continue;
        }
        // The cursor is exclusive: it names the last hit already returned, so only lower ids
        // follow.
        if (after && it->messageId() >= after->messageId) {
            continue;
        }
        // Tested before adding, so a cursor is set only when a 51st hit exists. For 120 hits the
        // pages hold 50, 50 and 20, and the last has no cursor; exactly 50 hits would have none
        // either.
        if (page.hits.size() == 50) {
            const proto::Message& last = page.hits.back();
            page.next = db::SearchKey{last.dialogId(), last.messageId(), last.timestamp()};
            break;
        }
        page.hits.push_back(*it);
    }
    return page;
}

// Fixture that brings the page up as pushed, shown and active, with the search closed.
class ChatSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every 13th message says coffee, which makes 10 of them and leaves 120 with tea. Odd ids
        // come from Zed and even ones from the user.
        for (int id = 1; id <= 130; ++id) {
            const QString text = id % 13 == 0 ? QStringLiteral("coffee %1").arg(id)
                                              : QStringLiteral("Tea\n  time %1").arg(id);
            proto::Message message = chatText(id, id % 2 ? 9 : FakeChatDialog::kMe, text);
            // One minute apart, so the order by time agrees with the order by id.
            message.setTimestamp(1'700'000'000'000LL + id * 60'000LL);
            held.push_back(message);
        }
        ChatContext context;
        context.dialog = [this](const QString&) -> std::unique_ptr<ChatDialog> {
            auto made = std::make_unique<FakeChatDialog>();
            // The dialog gets its own copies. A test can therefore remove a message from the chat
            // while the search still finds it in the fixture's `held`.
            for (const auto& message : held) {
                made->add(message);
            }
            made->stored = made->held;
            // Kept only to reach the dialog from the tests. It is owned through the returned
            // pointer, so it must not be used once its owner has released it.
            dialog = made.get();
            return made;
        };
        context.search = [this](const QString& dialogId) {
            ChatSearchServices services;
            services.search = [this, dialogId](const QString& query,
                                               const std::optional<db::SearchKey>& after) {
                // Recorded for each page read, not for each typed query, so the size of `queries`
                // also counts the further pages loaded by scrolling.
                queries.push_back(query);
                EXPECT_EQ(dialogId, QStringLiteral("G-3"));
                return searchHeld(held, query, after);
            };
            // Running the job inline means that no thread has to be waited for; queued events are
            // all that remain to be delivered.
            services.worker = [](std::function<void()> job) { job(); };
            services.sender = [](std::int64_t uid) {
                return ChatSearchSender{uid == 9 ? QStringLiteral("Zed") : QString(), false,
                                        uid == 9, std::nullopt};
            };
            return services;
        };
        context.toast = [this](const QString& text) { toasts << text; };
        context.openProfile = [this](std::int64_t uid) { profiles.push_back(uid); };
        context.openGroupDetail = [this](const QString& id) { groupDetails << id; };
        page = std::make_shared<ChatPage>(std::move(context), QStringLiteral("G-3"));
        page->onPush();
        window = std::make_unique<QWidget>();
        window->resize(420, 700);
        presenter = page->buildPresenter(window.get());
        presenter->setGeometry(window->rect());
        test::showActive(*window);
        page->onActive();
        settleChatSearch();
    }

    void TearDown() override {
        // The page takes its presenter along while the window still exists, so the window has no
        // child of the page left to delete.
        page.reset();
        window.reset();
    }

    ChatView& view() { return *page->view(); }
    ChatSearch& search() { return *page->search(); }
    ChatSearchView* searchView() { return search().searchView(); }
    // Needs a widget with focus, so the search must be open or a field focused beforehand.
    void type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }

    test::FakeTime time;
    std::vector<proto::Message> held;
    FakeChatDialog* dialog = nullptr;
    QStringList queries;
    QStringList toasts;
    std::vector<std::int64_t> profiles;
    QStringList groupDetails;
    std::shared_ptr<ChatPage> page;
    std::unique_ptr<QWidget> window;
    QPointer<QWidget> presenter;
};

TEST_F(ChatSearchTest, CtrlFTypingScrollingAndChoosingAHitLocatesItAsTheSearchFadesOut) {
    ASSERT_NE(page->view(), nullptr);
    EXPECT_EQ(search().stage(), ChatSearch::Stage::closed);

    pressKey(*window, Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(search().stage(), ChatSearch::Stage::open);
    ASSERT_NE(searchView(), nullptr);
    EXPECT_EQ(view().slotWidget(ChatView::Slot::searchBar)->geometry().top(), ChatView::kBarHeight);
    EXPECT_EQ(QApplication::focusWidget(), &searchView()->field().input());
    EXPECT_EQ(view().title(), QStringLiteral("Search"));
    EXPECT_TRUE(view().searchButton()->isVisible());
    EXPECT_FALSE(view().infoButton()->isVisible()) << "no chat info while searching";

    // Two keys less than 250 ms apart: one query, for both.
    type(QStringLiteral("t"));
    // The second burst comes 200 ms after the first and starts the pause again. At 449 ms after
    // the first key there is still no query, and at 450 there is one for the whole text.
    time.advance(200ms);
    type(QStringLiteral("ea "));
    time.advance(249ms);
    EXPECT_TRUE(queries.isEmpty());
    time.advance(1ms);
    settleChatSearch();
    EXPECT_EQ(queries, QStringList{QStringLiteral("tea")}) << "trimmed";

    // 120 hits: 50, then 100, then 120 while scrolling; the last page has no cursor.
    const auto shownRows = [this] {
        // Entries in rows() can be null, so only the rows that exist are counted.
        int shown = 0;
        for (const auto& row : searchView()->rows()) {
            shown += row ? 1 : 0;
        }
        return shown;
    };
    EXPECT_EQ(shownRows(), 50);
    PageScrollBody& list = *searchView()->list();
    ASSERT_TRUE(list.isVisible());
    // Stops as soon as the second page has added rows, before the list is scrolled further.
    wheelDownUntil(list, time, [&] { return shownRows() > 50; });
    EXPECT_EQ(queries.size(), 2);
    EXPECT_EQ(shownRows(), 100);
    // The new rows extend the list downwards, and the offset must not jump to its new end.
    EXPECT_LT(list.offset(), list.maxOffset());
    wheelDownUntil(list, time, [&] { return shownRows() > 100; });
    EXPECT_EQ(shownRows(), 120);
    ASSERT_TRUE(search().model()->results());
    // The third page found only 20 hits and no 51st, so there is no cursor to continue from.
    EXPECT_FALSE(search().model()->results()->next);
    // With a condition that never holds, this scrolls until the list rests at its very end, where
    // a further read would be triggered if there were one.
    wheelDownUntil(list, time, [] { return false; });
    EXPECT_DOUBLE_EQ(list.offset(), list.maxOffset());
    EXPECT_EQ(queries.size(), 3) << "nothing more to read";

    // Newest first.
    const proto::Message& firstHit = search().model()->results()->hits.front();
    // Message 130 is a multiple of 13 and says coffee, so the newest hit for tea is 129.
    EXPECT_EQ(firstHit.messageId(), 129);

    // Clicking the oldest hit locates it and highlights the query while the search fades.
    MessageSearchRow* oldest = searchView()->rows().back();
    ASSERT_NE(oldest, nullptr);
    const std::int64_t oldestId = search().model()->results()->hits.back().messageId();
    EXPECT_EQ(oldestId, 1);
    test::click(*oldest);
    EXPECT_EQ(search().stage(), ChatSearch::Stage::fading);
    // The title changes back with the click, while the search is still fading.
    EXPECT_NE(view().title(), QStringLiteral("Search"));
    // Message 1 is the far end of the chat, so its section is held here and followed while the
    // stream travels to it.
    std::shared_ptr<MessageSection> target = page->model()->sectionOf(oldestId);
    ASSERT_NE(target, nullptr);
    for (int i = 0; i < 120 && page->model()->locateTarget(); ++i) {
        time.frame();
        settleChatSearch();
    }
    EXPECT_FALSE(page->model()->locateTarget()) << "the hit was reached";
    EXPECT_EQ(target->highlight.value(), 1.0);
    // The trimmed query is what gets marked in the message, not the text as typed.
    EXPECT_EQ(target->highlightQuery.value(), std::optional<QString>(QStringLiteral("tea")));
    // The frames above already moved the fade along on the same clock. Another 200 ms make sure it
    // has ended, after which the bar is gone and the composer has the focus again.
    test::runFrames(time, 200ms);
    settleChatSearch();
    EXPECT_EQ(search().stage(), ChatSearch::Stage::closed);
    EXPECT_EQ(view().slotWidget(ChatView::Slot::searchBar), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), &view().composer().field());
}

TEST_F(ChatSearchTest, EachOpeningStartsEmptyAndEscapeOrBackClosesIt) {
    pressKey(*window, Qt::Key_F, Qt::ControlModifier);
    type(QStringLiteral("coffee"));
    time.advance(250ms);
    settleChatSearch();
    // All 10 coffee messages fit on one page.
    ASSERT_EQ(searchView()->rows().size(), 10u);
    // The counter rises with each opening, so it tells a search that was merely focused again from
    // a new one.
    const int generation = search().generation();

    // Ctrl+F again only focuses the field.
    view().composer().field().setFocus();
    // The focus was moved to the composer first; otherwise its return to the field would prove
    // nothing.
    pressKey(*window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(search().generation(), generation);
    EXPECT_EQ(QApplication::focusWidget(), &searchView()->field().input());
    EXPECT_EQ(searchView()->field().text(), QStringLiteral("coffee"));

    pressKey(*window, Qt::Key_Escape);
    EXPECT_EQ(search().stage(), ChatSearch::Stage::closed);
    EXPECT_EQ(view().slotWidget(ChatView::Slot::searchBar), nullptr);
    EXPECT_EQ(view().title(), QStringLiteral("Tea Club"));
    EXPECT_EQ(QApplication::focusWidget(), &view().composer().field());
    // Escape is used up by the search and must not also leave the chat.
    EXPECT_FALSE(page->popped());

    // Reopened by the bar's Search button: a fresh, empty view.
    test::click(*view().searchButton());
    ASSERT_EQ(search().stage(), ChatSearch::Stage::open);
    EXPECT_EQ(search().generation(), generation + 1);
    EXPECT_TRUE(searchView()->field().text().isEmpty());
    // No results at all, which differs from a result with no hits: nothing has been asked yet.
    EXPECT_FALSE(search().model()->results());

    // The bar's back control closes the search rather than the chat.
    test::click(*view().backControl());
    EXPECT_EQ(search().stage(), ChatSearch::Stage::closed);
    EXPECT_FALSE(page->popped());
}

TEST_F(ChatSearchTest, NoHitsShowsNoMessagesFoundInEitherLanguage) {
    struct Case {
        const char* language;
        const char* shown;
    };
    for (const Case& c : {Case{"en", "No messages found"}, Case{"zh", "未找到消息"}}) {
        SCOPED_TRACE(c.shown);
        // Set before the search opens, so its view is built in this language.
        currentLanguage().setLocale(UiLocale{QString::fromLatin1(c.language)});
        pressKey(*window, Qt::Key_F, Qt::ControlModifier);
        // None of the stored texts contains this word, so the answer is a page without hits.
        type(QStringLiteral("milk"));
        time.advance(250ms);
        settleChatSearch();
        ASSERT_NE(searchView()->emptyState(), nullptr);
        EXPECT_TRUE(searchView()->emptyState()->isVisible());
        EXPECT_EQ(searchView()->emptyState()->settings().title, QString::fromUtf8(c.shown));
        EXPECT_FALSE(searchView()->list()->isVisible());
        // Closes the search, so the next language starts with a newly built view.
        pressKey(*window, Qt::Key_Escape);
    }
    // The language is shared by the whole process, and other tests compare English texts.
    currentLanguage().setLocale(UiLocale{QStringLiteral("en")});
}

TEST_F(ChatSearchTest, AHitNoLongerShownToastsAndTheSearchStaysOpen) {
    pressKey(*window, Qt::Key_F, Qt::ControlModifier);
    // Specific enough to match one message, the newest in the chat.
    type(QStringLiteral("coffee 130"));
    time.advance(250ms);
    settleChatSearch();
    ASSERT_EQ(searchView()->rows().size(), 1u);
    // The message went from the stream after it was found.
    dialog->held.erase(std::remove_if(dialog->held.begin(), dialog->held.end(),
                                      [](const auto& m) { return m.messageId() == 130; }),
                       dialog->held.end());
    // Tells the page that its messages changed. The search's own source still has the message, so
    // the row found earlier stays and can be chosen.
    dialog->changed();
    settleChatSearch();
    // Return on the row chooses the hit just as a click does.
    test::key(*searchView()->rows().front(), Qt::Key_Return);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Message not found")});
    EXPECT_EQ(search().stage(), ChatSearch::Stage::open);
}

TEST_F(ChatSearchTest, WithMessagesSelectedEscapeClearsThemAndCtrlFDoesNothing) {
    std::shared_ptr<MessageSection> picked = page->model()->sectionOf(4);
    ASSERT_NE(picked, nullptr);
    // One selected message is enough to give the selection the first claim on the keys.
    page->model()->selection().toggle(picked->message());
    ASSERT_FALSE(page->model()->selection().isEmpty());

    pressKey(*window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(search().stage(), ChatSearch::Stage::closed);
    // The first Escape goes to the selection. The search was never opened, so there is nothing
    // else for it to close.
    pressKey(*window, Qt::Key_Escape);
    EXPECT_TRUE(page->model()->selection().isEmpty());
    EXPECT_EQ(search().stage(), ChatSearch::Stage::closed);

    // With nothing selected the keys reach the search again; an inactive screen takes none.
    page->onInactive();
    pressKey(*window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(search().stage(), ChatSearch::Stage::closed);
    // Becoming active again is enough for the shortcut to work, without pushing or building the
    // page anew.
    page->onActive();
    pressKey(*window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(search().stage(), ChatSearch::Stage::open);
}

TEST_F(ChatSearchTest, TheTitleAndTheInfoButtonOpenTheGroupOrThePeer) {
    struct Case {
        const char* name;
        bool group;
        bool removed;
        std::vector<std::int64_t> profiles;
        QStringList groups;
    };
    // A group the user belongs to opens its details, a group they were removed from opens nothing,
    // and a one-to-one chat opens the profile of the other person.
    for (const Case& c : {Case{"group", true, false, {}, {QStringLiteral("G-3")}},
                          Case{"removed from the group", true, true, {}, {}},
                          Case{"one-to-one", false, false, {9}, {}}}) {
        SCOPED_TRACE(c.name);
        // The same page serves all the cases, so what the previous one recorded has to go first.
        profiles.clear();
        groupDetails.clear();
        dialog->headerInfo.group = c.group;
        dialog->headerInfo.peerUid = c.group ? 0 : 9;
        dialog->removed = c.removed;
        // The header was changed behind the page's back, so the model is told and the view
        // refreshed before the title is measured and clicked.
        dialog->changed();
        view().refresh();
        settleChatSearch();
        // Clicked by position in the view, at the centre of the area the view reports for its
        // title.
        test::click(view(), view().titleRect().center());
        EXPECT_EQ(profiles, c.profiles);
        EXPECT_EQ(groupDetails, c.groups);
        EXPECT_EQ(view().infoButton()->isVisible(), !c.removed);
        // After removal the button is hidden, so there is nothing to click in that case.
        if (!c.removed) {
            // Emptied again, so the expected entry can only come from the button and not from the
            // title tap before it.
            profiles.clear();
            groupDetails.clear();
            test::click(*view().infoButton());
            EXPECT_EQ(profiles, c.profiles);
            EXPECT_EQ(groupDetails, c.groups);
        }
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
