/*
 * Drives the in-chat search view with key and mouse events against a dialog of 120 messages held
 * in memory, on a fake clock. Typed text reaches the model, which waits out its pause and asks the
 * fixture's search function for a page of hits; the view then swaps between its list, its empty
 * state and its loading skeleton. A test has to advance the clock by the pause and then pump the
 * event loop before the rows can be checked.
 */
#include "app/widgets/buttons.h"
#include "app/widgets/chat_search_view.h"
#include "app/widgets/desktop_scrollbar.h"
#include "app/widgets/empty_state.h"
#include "app/widgets/message/message_search_row.h"
#include "app/widgets/page_scroll_body.h"
#include "app/widgets/search_field.h"
#include "tests/app/models/message_records.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/support/fake_time.h"
#include "vexo/src/anim/drag_gesture.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

class ChatSearchViewTest : public ::testing::Test {
protected:
    // The ids run from 1 to 120 with texts "tea 1" to "tea 120". Every third message has sender 7,
    // the uid the view is given as its own.
    ChatSearchViewTest() {
        for (int id = 1; id <= 120; ++id) {
            dialog.push_back(test::message(id, id % 3 == 0 ? 7 : 8,
                                           test::textContent(QStringLiteral("tea %1").arg(id))));
        }
        view.resize(420, 600);
        test::showActive(view);
    }

    // Pages through the dialog from the newest message down, reading it when the query runs, so
    // the constructor can fill it after the model is built. Matching is byte for byte on the
    // content. With "tea" the pages hold ids 120 to 71, 70 to 21 and 20 to 1.
    InChatSearchFn search() {
        return [this](const QString& query, const std::optional<db::SearchKey>& after) {
            InChatSearchPage page;
            for (auto it = dialog.rbegin(); it != dialog.rend(); ++it) {
                if (!it->content().toByteArray().contains(query.toUtf8()) ||
                    (after && it->messageId() >= after->messageId)) {
                    continue;
                }
                // The key for the next page is set only once a 51st match turns up, so a last page
                // of exactly 50 hits carries no key and ends the paging. The key names the last
                // hit taken, which the `>=` test above then leaves out of the next page.
                if (page.hits.size() == 50) {
                    page.next = db::SearchKey{it->dialogId(), page.hits.back().messageId(),
                                              page.hits.back().timestamp()};
                    break;
                }
                page.hits.push_back(*it);
            }
            return page;
        };
    }

    // Types into the field, waits out the pause and delivers the answers.
    void typeAndSettle(const QString& text) {
        QTest::keyClicks(&view.field().input(), text);
        time.advance(InChatSearchModel::kDebounce);
        settle();
    }
    // One round can post events that only a later round delivers, so the queue is pumped several
    // times.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    // Entries of `rows()` can be null, and those don't count as shown.
    int shownRows() const {
        int count = 0;
        for (const auto& row : view.rows()) {
            count += row ? 1 : 0;
        }
        return count;
    }

    // Declaration order matters here: the view refers to the model and so is built after it and
    // destroyed before it. The model's second argument runs each job inline, so no thread is
    // involved.
    test::FakeTime time;
    std::vector<proto::Message> dialog;
    InChatSearchModel model{search(), [](std::function<void()> job) { job(); }};
    std::vector<std::pair<std::int64_t, QString>> opened;
    ChatSearchView view{
        model,
        {.myUid = 7,
         .senderOf =
             [](const proto::Message& hit, bool) {
                 return ChatSearchView::Sender{QStringLiteral("User %1").arg(hit.senderUid()),
                                               nullptr, nullptr};
             },
         .openHit = [this](const proto::Message& hit,
                           const QString& query) { opened.emplace_back(hit.messageId(), query); }}};
};

TEST_F(ChatSearchViewTest, TypingShowsTheHitsAndScrollingLoadsFurtherPages) {
    EXPECT_FALSE(view.list()->isVisible());
    typeAndSettle("tea");
    ASSERT_TRUE(view.list()->isVisible());
    EXPECT_EQ(shownRows(), 50);
    PageScrollBody& list = *view.list();
    std::vector<int> counts;
    for (int i = 0; i < 3; ++i) {
        // Reaching the end asks for the next page. The rows go from 50 to 100, then to 120 with
        // the last 20 hits, and the third round finds nothing more to load.
        list.setOffset(list.maxOffset());
        settle();
        counts.push_back(shownRows());
    }
    EXPECT_EQ(counts, (std::vector<int>{100, 120, 120}));
}

TEST_F(ChatSearchViewTest, TheMouseDragsTheHitsAndTheThinBarShowsOnlyWhenTheyOverflow) {
    // The text matches "tea 12" and "tea 120", a list too short to scroll.
    typeAndSettle("tea 12");
    PageScrollBody& list = *view.list();
    EXPECT_TRUE(list.findChildren<QScrollBar*>().isEmpty()) << "no toolkit scrollbar";
    ASSERT_GE(shownRows(), 1);
    EXPECT_DOUBLE_EQ(list.maxOffset(), 0) << "two hits fit";
    EXPECT_TRUE(list.scrollbar().thumbRect().isEmpty());

    // Key clicks add to what is in the field, so without clearing it the query would become "tea
    // 12tea".
    view.field().clear();
    typeAndSettle("tea");
    // The drag below covers 200 pixels, and the list needs more room than that or its end would
    // cut the offset short.
    ASSERT_GT(list.maxOffset(), 200);
    EXPECT_FALSE(list.scrollbar().thumbRect().isEmpty());
    // Pressed on a hit and dragged: the pointer stays with the hit it went down on, as the
    // application delivers it; the list moves and the hit stays closed.
    MessageSearchRow* first = view.rows().front();
    // The start is kept in screen coordinates because the row moves with the list. Each event maps
    // its point back into the row where it stands at that moment.
    const QPointF start = first->mapToGlobal(QRectF(first->rect()).center());
    auto pointer = [&](QEvent::Type type, double dy) {
        test::mouse(*first, type, first->mapFromGlobal(start - QPointF(0, dy)));
    };
    pointer(QEvent::MouseButtonPress, 0);
    for (int step = 1; step <= 10; ++step) {
        time.advance(16ms);
        pointer(QEvent::MouseMove, step * 20);
    }
    // The pointer rests before the release, and the offset expected below is the dragged distance
    // alone, less the slop the gesture uses up before the list follows.
    time.advance(300ms);
    pointer(QEvent::MouseButtonRelease, 200);
    EXPECT_NEAR(list.offset(), 200 - vexo::DragGesture::kSlop, 8);
    EXPECT_TRUE(list.scrollbar().thumbShown());
    EXPECT_TRUE(opened.empty()) << "a drag is no click";

    // A click on a hit still opens it.
    test::click(*first);
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(ChatSearchViewTest, ClickingAHitOpensItWithTheQuery) {
    typeAndSettle("tea 11");
    ASSERT_GE(shownRows(), 1);
    MessageSearchRow* first = view.rows().front();
    // Hits come newest first. "tea 11" matches 11 and 110 to 119, so the front row is 119.
    test::click(*first);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, 119);
    EXPECT_EQ(opened[0].second, "tea 11");
}

TEST_F(ChatSearchViewTest, NothingFoundShowsTheEmptyStateAndClearingBlanksTheBody) {
    typeAndSettle("coffee");
    EXPECT_TRUE(view.emptyState()->isVisible());
    EXPECT_EQ(view.emptyState()->settings().title, "No messages found");
    // Neither the clock nor the event loop is stepped after this, so the body has to go blank at
    // once and not after the typing pause.
    view.field().clear();
    EXPECT_FALSE(view.emptyState()->isVisible());
    EXPECT_FALSE(view.list()->isVisible());
    EXPECT_FALSE(view.loading()->isVisible());
}

TEST_F(ChatSearchViewTest, TheSkeletonShowsWhileAQueryRuns) {
    std::vector<std::function<void()>> jobs;
    // Jobs are collected and not run, which holds the query open until the loop below runs them.
    // That makes the loading state observable.
    InChatSearchModel slow{search(), [&jobs](std::function<void()> job) { jobs.push_back(job); }};
    ChatSearchView slowView{slow, {}};
    slowView.resize(420, 600);
    test::showActive(slowView);
    QTest::keyClicks(&slowView.field().input(), "tea");
    time.advance(InChatSearchModel::kDebounce);
    EXPECT_TRUE(slowView.loading()->isVisible());
    for (auto& job : jobs) {
        job();
    }
    settle();
    EXPECT_FALSE(slowView.loading()->isVisible());
    EXPECT_TRUE(slowView.list()->isVisible());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
