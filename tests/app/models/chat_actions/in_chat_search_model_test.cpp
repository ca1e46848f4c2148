/*
 * Checks searching within one chat: the pause after typing, dropped outdated answers, paging,
 * failed reads and the row made from a hit. The model gets a search function over a numbered
 * message list and a worker that merely queues its jobs. A test advances the fake clock until a
 * job is queued, then calls finishJobs() to run it and deliver the answer, so it can look at the
 * model before, between and after these steps.
 */
#include "app/models/chat_actions/in_chat_search_model.h"
#include "tests/app/models/message_records.h"
#include "tests/support/fake_time.h"

#include <QCoreApplication>

#include <deque>
#include <gtest/gtest.h>
#include <stdexcept>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// A dialog whose searchable messages are a numbered list; newest (highest id) first.
class SearchDialogFixture {
public:
    explicit SearchDialogFixture(int matching) {
        for (int id = 1; id <= matching; ++id) {
            messages.push_back(
                test::message(id, 5, test::textContent(QStringLiteral("hit %1").arg(id))));
        }
    }

    // Notes the query even when the read then fails. failNext works once: it is reset before the
    // throw, so a retry succeeds.
    InChatSearchFn search() {
        return [this](const QString& query, const std::optional<db::SearchKey>& after) {
            queries.push_back(query);
            if (failNext) {
                failNext = false;
                throw std::runtime_error("disk gone");
            }
            InChatSearchPage page;
            for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
                // Searches the serialized content, in which the text stands as plain UTF-8, so
                // "hit 1" also finds "hit 10" and "hit 120". A cursor excludes its own message and
                // all newer ones, so pages do not overlap.
                if (!it->content().toByteArray().contains(query.toUtf8()) ||
                    (after && it->messageId() >= after->messageId)) {
                    continue;
                }
                // The cursor is set only once a 51st match turns up, so a last page that is
                // exactly full has none. With 120 matches the pages hold ids 120 to 71, 70 to 21
                // and 20 to 1, and the third has no cursor.
                if (page.hits.size() == 50) {
                    const auto& last = page.hits.back();
                    page.next = db::SearchKey{last.dialogId(), last.messageId(), last.timestamp()};
                    break;
                }
                page.hits.push_back(*it);
            }
            return page;
        };
    }

    std::vector<proto::Message> messages;
    std::vector<QString> queries;
    bool failNext = false;
};

class InChatSearchModelTest : public ::testing::Test {
protected:
    InChatSearchModelTest() {
        model.addDispose(vexo::subscribe(model, [this] { ++notifications; }));
    }

    // Runs the jobs handed to the worker so far, then delivers their answers.
    void finishJobs() {
        while (!jobs.empty()) {
            // Taken off the queue before it runs, so a job that queues another does not disturb
            // it; the loop then runs the new one too.
            auto job = std::move(jobs.front());
            jobs.pop_front();
            job();
        }
        // The answers come back as posted events, so the model stays unchanged until these are
        // sent.
        QCoreApplication::sendPostedEvents();
    }

    std::size_t hitCount() const { return model.results() ? model.results()->hits.size() : 0; }

    // Declared before the model so that the fake clock exists when the model is built and outlives
    // it.
    test::FakeTime time;
    SearchDialogFixture dialog{120};
    // Holding the jobs back lets a test see the loading state and choose the order in which
    // answers arrive.
    std::deque<std::function<void()>> jobs;
    InChatSearchModel model{dialog.search(),
                            [this](std::function<void()> job) { jobs.push_back(std::move(job)); }};
    int notifications = 0;
};

TEST_F(InChatSearchModelTest, TypingRunsOneQueryPerPauseForTheTrimmedText) {
    model.setText("h");
    time.advance(100ms);
    model.setText("  hi ");
    // The second text restarted the pause: 349 ms have passed since the first text but only 249 ms
    // since the second, so the query starts one millisecond later.
    time.advance(249ms);
    EXPECT_TRUE(jobs.empty());
    time.advance(1ms);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(model.body(), InChatSearchModel::Body::loading);
    EXPECT_EQ(model.pending(), QString("hi"));
    finishJobs();
    EXPECT_EQ(dialog.queries, std::vector<QString>{"hi"});
    EXPECT_EQ(model.body(), InChatSearchModel::Body::hits);
    EXPECT_EQ(model.results()->query, "hi");
}

TEST_F(InChatSearchModelTest, BlanksOnlyAreEmptyAndClearAtOnce) {
    model.setText("hit");
    time.advance(250ms);
    finishJobs();
    ASSERT_EQ(hitCount(), 50u);

    model.setText("   ");
    EXPECT_EQ(model.body(), InChatSearchModel::Body::blank);
    // Going well past the pause shows that blank text has not merely delayed a query but scheduled
    // none.
    time.advance(1s);
    EXPECT_TRUE(jobs.empty());
}

TEST_F(InChatSearchModelTest, AnAnswerForAnOlderTextIsDropped) {
    model.setText("hit");
    time.advance(250ms);
    ASSERT_EQ(jobs.size(), 1u);
    model.setText(""); // cleared while the query is in flight
    finishJobs();
    EXPECT_EQ(model.body(), InChatSearchModel::Body::blank);
    EXPECT_FALSE(model.results());

    model.setText("hit");
    time.advance(250ms);
    // Taken out by hand so that it can finish after the query for "hit 1" has been queued.
    auto firstJob = std::move(jobs.front());
    jobs.pop_front();
    model.setText("hit 1");
    time.advance(250ms);
    firstJob(); // the older answer arrives after the newer query started
    QCoreApplication::sendPostedEvents();
    // The late answer for "hit" must neither show its hits nor end the loading state of the newer
    // query.
    EXPECT_EQ(model.body(), InChatSearchModel::Body::loading);
    finishJobs();
    EXPECT_EQ(model.results()->query, "hit 1");
}

TEST_F(InChatSearchModelTest, PagesLoadWhileScrollingUntilNoCursorIsLeft) {
    model.setText("hit");
    time.advance(250ms);
    finishJobs();
    std::vector<std::size_t> shown{hitCount()};
    for (int scroll = 0; scroll < 3; ++scroll) {
        model.readMore();
        model.readMore(); // one page at a time
        EXPECT_LE(jobs.size(), 1u);
        finishJobs();
        shown.push_back(hitCount());
    }
    // The first text brings 50, two scrolls bring 50 and 20, and the last scroll finds no cursor
    // and asks nothing. That makes three queries in all.
    EXPECT_EQ(shown, (std::vector<std::size_t>{50, 100, 120, 120}));
    EXPECT_FALSE(model.results()->next);
    EXPECT_EQ(dialog.queries.size(), 3u);
    EXPECT_EQ(model.results()->hits.front().messageId(), 120);
    EXPECT_EQ(model.results()->hits.back().messageId(), 1);
}

TEST_F(InChatSearchModelTest, AFailedReadClearsTheBusyStateAndKeepsTheResults) {
    model.setText("hit");
    time.advance(250ms);
    finishJobs();

    dialog.failNext = true;
    model.readMore();
    finishJobs();
    EXPECT_FALSE(model.loadingMore());
    EXPECT_EQ(hitCount(), 50u);
    model.readMore(); // scrolling again retries
    finishJobs();
    EXPECT_EQ(hitCount(), 100u);

    // This time a new text fails instead of a further page: pending is cleared, while the results
    // stay those of "hit" with both its pages.
    dialog.failNext = true;
    model.setText("hit 7");
    time.advance(250ms);
    finishJobs();
    EXPECT_FALSE(model.pending());
    EXPECT_EQ(model.results()->query, "hit");
    EXPECT_EQ(hitCount(), 100u);
}

TEST_F(InChatSearchModelTest, NothingFoundShowsTheEmptyState) {
    model.setText("absent");
    time.advance(250ms);
    finishJobs();
    EXPECT_EQ(model.body(), InChatSearchModel::Body::noMessages);
}

TEST_F(InChatSearchModelTest, NewHitsAreHandedOnToNameTheirSenders) {
    std::vector<std::size_t> added;
    model.onHitsAdded = [&added](const std::vector<proto::Message>& hits) {
        added.push_back(hits.size());
    };
    model.setText("hit");
    time.advance(250ms);
    finishJobs();
    model.readMore();
    finishJobs();
    // The second call carries just the new page of 50, not the 100 hits gathered so far.
    EXPECT_EQ(added, (std::vector<std::size_t>{50, 50}));
}

TEST(InChatSearchRowTest, FoldsLineBreaksMarksMatchesAndWordsTheTime) {
    const QDateTime now(QDate(2026, 3, 7), QTime(9, 30));
    auto hit = test::message(1, 7, test::textContent("  Lunch \n\n  at noon? lunch!  "));
    hit.setTimestamp(QDateTime(QDate(2026, 3, 7), QTime(8, 5)).toMSecsSinceEpoch());
    // Runs of blanks and line breaks become one space and the ends are trimmed. Both "Lunch" and
    // "lunch!" match "LUNCH", so case is ignored, and uid 7 is the sender, which makes the row
    // one's own.
    InChatSearchRow row = inChatSearchRowOf(hit, "LUNCH", 7, now);
    EXPECT_TRUE(row.shows);
    EXPECT_TRUE(row.isOwn);
    EXPECT_EQ(row.snippet, "Lunch at noon? lunch!");
    ASSERT_EQ(row.matches.size(), 2u);
    EXPECT_EQ(row.time, "08:05");

    // Only nine and a half hours before now, but on the day before: the calendar day and not the
    // elapsed time decides between clock time and date.
    hit.setTimestamp(QDateTime(QDate(2026, 3, 6), QTime(23, 59)).toMSecsSinceEpoch());
    row = inChatSearchRowOf(hit, "noon", 8, now);
    EXPECT_FALSE(row.isOwn);
    EXPECT_EQ(row.time, "3/6");

    // An image without a caption has no text to show, so the row is left out, as is the one with
    // unreadable content below.
    proto::Message photo =
        test::message(2, 7, proto::Content({proto::ContentContentImage{proto::Image()}}));
    EXPECT_FALSE(inChatSearchRowOf(photo, "x", 7, now).shows);
    hit.setContent(QByteArray("\xff\xff\xff", 3));
    EXPECT_FALSE(inChatSearchRowOf(hit, "x", 7, now).shows);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
