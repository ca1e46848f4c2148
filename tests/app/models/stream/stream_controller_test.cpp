/*
 * Drives a stream controller with fake sections, a fake host and a hand-stepped clock, and checks
 * slots, positions, day stamps and animations; the last tests cover day keys and labels. History
 * takes slots from -1 downward and present entries from 0 upward, so additions at either end leave
 * the other slots alone. Content is stacked upward from 0 at the bottom edge, which makes scroll
 * offsets negative. Tests that scroll away set the free anchor, jump, then lay out again before
 * reading positions. Two aliases of one fixture split its tests into two suites.
 */
#include "app/core/design/design_motion.h"
#include "app/l10n/app_localizations.h"
#include "app/models/stream/stream_day_text.h"
#include "tests/app/models/stream/stream_test_support.h"

#include <QRandomGenerator>

#include <cmath>

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using tovik::StreamAnchor;
using tovik::StreamController;
using tovik::StreamSlot;
using tovik::test::FakeStreamSection;
using tovik::test::StreamFixture;

using StreamModel = StreamFixture;
using StreamLayout = StreamFixture;

// What a day's stamp adds above its oldest section, on top of that section's own gap: 8 + 18 = 26.
constexpr double kGapAndStamp = StreamController::kSectionGap + StreamController::kDayStampHeight;

// Reduced motion for one test.
class ReducedMotion {
public:
    ReducedMotion() { tovik::motion().setReducedMotion(true); }
    // The setting outlives the test, so it is turned off again here. It becomes false rather than
    // its earlier value, so these guards must not be nested.
    ~ReducedMotion() { tovik::motion().setReducedMotion(false); }
};

TEST_F(StreamModel, HistoryAndPresentMeetInDisplayOrder) {
    EXPECT_TRUE(stream.sections().empty());
    auto a = section(40, 600);
    auto b = section(40, 601);
    auto newerHistory = section(40, 599);
    auto olderHistory = section(40, 598);
    stream.addToPresent({a, b});
    // The two lists run in opposite directions: addToPresent takes the oldest entry first,
    // addToHistory the newest first. Index 0 of either list is thus the entry next to the
    // boundary.
    stream.addToHistory({newerHistory, olderHistory});
    const std::vector<tovik::StreamSection*> expected{olderHistory.get(), newerHistory.get(),
                                                      a.get(), b.get()};
    EXPECT_EQ(stream.sections(), expected);
    EXPECT_EQ(stream.slotOf(*olderHistory), -2);
    EXPECT_EQ(stream.slotOf(*newerHistory), -1);
    EXPECT_EQ(stream.slotOf(*a), 0);
    EXPECT_EQ(stream.slotOf(*b), 1);
    EXPECT_EQ(stream.slotOf(FakeStreamSection(0, 1)), std::nullopt);
}

// Removal closes the hole from the side away from the boundary between history and present. Six
// sections start at slots -3 to 2: dropping a history entry leaves -2 to 2, dropping a present
// entry leaves -3 to 1.
TEST_F(StreamModel, RemovalRenumbersOnlyTheFarSide) {
    struct Case {
        const char* name;
        int removed; // index into the display order
        std::vector<StreamSlot> slotsAfter;
    };
    const std::vector<Case> cases{
        {"first history entry", 2, {-2, -1, 0, 1, 2}},
        {"oldest history entry", 0, {-2, -1, 0, 1, 2}},
        {"first present entry", 3, {-3, -2, -1, 0, 1}},
        {"newest present entry", 5, {-3, -2, -1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamController local;
        auto all = sections(6, 40);
        local.addToPresent({all[3], all[4], all[5]});
        local.addToHistory({all[2], all[1], all[0]});
        local.remove(*all[static_cast<std::size_t>(c.removed)]);
        std::vector<StreamSlot> slots;
        for (const auto& s : all) {
            if (auto slot = local.slotOf(*s)) {
                slots.push_back(*slot);
            }
        }
        EXPECT_EQ(slots, c.slotsAfter);
        local.remove(*all[static_cast<std::size_t>(c.removed)]); // not there: nothing happens
        EXPECT_EQ(local.sections().size(), 5u);
    }
}

TEST_F(StreamModel, ReplaceKeepsTheMeasuredHeightUntilTheNewSectionIsLaidOut) {
    auto all = sections(3, 40);
    seed(all);
    layout();
    const double range = stream.minScroll(100);
    // Its true height is 90 and its estimate 200. Until it is laid out it borrows the 40 measured
    // for the old section, so the scroll range does not jump; afterwards the range grows by 90 -
    // 40 = 50.
    auto next = std::make_shared<FakeStreamSection>(at(599), 90, std::nullopt, 200);
    stream.replace(*all[1], next);
    EXPECT_EQ(stream.dirtySlots(), std::set<StreamSlot>{-2});
    EXPECT_EQ(next->height(), 40); // the old measurement, not the estimate of 200
    EXPECT_EQ(stream.minScroll(100), range);
    layout();
    EXPECT_EQ(next->height(), 90);
    EXPECT_EQ(stream.minScroll(100), range - 50);
    EXPECT_TRUE(stream.dirtySlots().empty());
    stream.replace(*all[1], section(10)); // replaced already: nothing happens
    EXPECT_TRUE(stream.dirtySlots().empty());
}

TEST_F(StreamModel, AnimatedRemovalCollapsesTheSectionAndItsGapThenRemovesIt) {
    auto all = sections(3, 100);
    seed(all);
    layout();
    const double newestTop = boxTop(all[2]);
    const double oldestTop = boxTop(all[0]);
    auto done = stream.removeAnimated(all[1]);
    // A second request for a section that is already collapsing returns the same pending result
    // instead of starting the animation over.
    EXPECT_TRUE(stream.removeAnimated(all[1]).sameAs(done));
    time.frame(); // the first frame starts the clock
    time.frame(200ms);
    // 200 ms is half of the collapse, so the eased value at 0.5 tells how much of the section is
    // left. Its 100 pixels and its gap of 8 shrink together, hence the 108 in the positions below.
    const double presence = 1.0 - tovik::curves::standardEase(0.5);
    EXPECT_NEAR(all[1]->presence(), presence, 1e-9);
    layout();
    // Anchored at the bottom: the newest stays, the oldest comes down by what collapsed.
    EXPECT_EQ(boxTop(all[2]), newestTop);
    EXPECT_NEAR(boxTop(all[0]), oldestTop + (1 - presence) * 108, 1e-6);
    time.frame(200ms);
    EXPECT_TRUE(done.isCompleted());
    EXPECT_EQ(stream.slotOf(*all[1]), std::nullopt);
    layout();
    EXPECT_NEAR(boxTop(all[0]), oldestTop + 108, 1e-6);
}

TEST_F(StreamModel, AnimatedRemovalUnderReducedMotionRemovesAtTheFirstTick) {
    ReducedMotion reduced;
    auto all = sections(2, 40);
    stream.addToPresent(all);
    auto done = stream.removeAnimated(all[0]);
    // Even with no animation to play, the removal waits for a tick, so the result is still pending
    // when removeAnimated returns.
    EXPECT_FALSE(done.isCompleted());
    time.frame();
    EXPECT_TRUE(done.isCompleted());
    EXPECT_EQ(stream.sections().size(), 1u);
}

TEST_F(StreamModel, AnimatedRemovalOfASectionThatLeftMeanwhileStillCompletes) {
    auto all = sections(2, 40);
    stream.addToPresent(all);
    auto done = stream.removeAnimated(all[0]);
    time.frame();
    // A direct call takes the section out while its collapse is running. The result must complete
    // anyway, or a waiting caller would hang, and the other section must stay.
    stream.remove(*all[0]);
    runFramesFor(500ms);
    EXPECT_TRUE(done.isCompleted());
    EXPECT_EQ(stream.sections().size(), 1u);
}

TEST_F(StreamModel, ReorderMarksExactlyTheSlotsThatChanged) {
    auto all = sections(5, 40);
    stream.addToHistory({all[1], all[0]});
    stream.addToPresent({all[2], all[3], all[4]});
    // Three-way comparison: a negative result puts a nearer the oldest end. trueHeight is only a
    // sort key here, set to 0 to 4 in display order, so the first reorder moves nothing and marks
    // nothing.
    auto byTime = [](const tovik::StreamSection& a, const tovik::StreamSection& b) {
        const auto& x = static_cast<const FakeStreamSection&>(a);
        const auto& y = static_cast<const FakeStreamSection&>(b);
        return x.trueHeight < y.trueHeight ? -1 : (x.trueHeight > y.trueHeight ? 1 : 0);
    };
    for (std::size_t i = 0; i < all.size(); ++i) {
        static_cast<FakeStreamSection&>(*all[i]).trueHeight = static_cast<double>(i);
    }
    stream.reorder(byTime);
    EXPECT_TRUE(stream.dirtySlots().empty());
    // Swapping the keys of all[3] and all[4] exchanges slots 1 and 2 and leaves the other three
    // alone. Sorting runs across both lists, but history keeps its count of two.
    std::swap(static_cast<FakeStreamSection&>(*all[3]).trueHeight,
              static_cast<FakeStreamSection&>(*all[4]).trueHeight);
    stream.reorder(byTime);
    EXPECT_EQ(stream.dirtySlots(), (std::set<StreamSlot>{1, 2}));
    EXPECT_EQ(stream.history().size(), 2u);
    EXPECT_EQ(stream.slotOf(*all[4]), 1);
    EXPECT_EQ(stream.slotOf(*all[3]), 2);
    EXPECT_EQ(stream.sections().back(), all[3].get());
}

TEST_F(StreamLayout, AnEmptyStreamBuildsNothingAndKeepsOnePixelOfRange) {
    layout();
    EXPECT_TRUE(stream.builtSlots().empty());
    EXPECT_TRUE(stream.groups().empty());
    EXPECT_TRUE(stream.runs().empty());
    // The range spans at least one pixel even when the content does not fill the box, as also with
    // the single section in the next test.
    EXPECT_EQ(pos().minScrollExtent(), -1);
    EXPECT_EQ(pos().maxScrollExtent(), 0);
}

TEST_F(StreamLayout, ASingleSectionSitsOnTheBottomEdgeUnderItsDayStamp) {
    auto only = section(40);
    stream.addToPresent({only});
    layout();
    EXPECT_EQ(boxTop(only), 560);
    ASSERT_EQ(stream.groups().size(), 1u);
    // The stamp's top is the section's top at 560 less the gap of 8 and the stamp's own 18. A
    // natural stamp sits at its place in the content instead of being held near the top.
    EXPECT_EQ(stream.groups()[0].offset.y(), 534);
    EXPECT_TRUE(stream.groups()[0].natural);
    EXPECT_EQ(stream.minScroll(kHeight), -1);
}

TEST_F(StreamLayout, RunsJoinOneSenderWithinOneDay) {
    struct Entry {
        int minutes;
        std::optional<std::int64_t> sender;
    };
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        std::vector<tovik::StreamRunState> expected;
    };
    // The first flag says that the run goes on into the next newer entry, the second that the
    // entry opens its run. For senders 1, 2, 2, 3 the older of the pair gets true and true, the
    // newer one false and false, and a lone entry false and true.
    const std::vector<Case> cases{
        {"two of one sender among others",
         {{600, 1}, {601, 2}, {602, 2}, {603, 3}},
         {{false, true}, {true, true}, {false, false}, {false, true}}},
        {"a system line splits the run",
         {{600, 2}, {601, std::nullopt}, {602, 2}},
         {{false, true}, {false, true}, {false, true}}},
        {"midnight splits the run", {{-1, 2}, {1, 2}}, {{false, true}, {false, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamController local;
        tovik::test::FakeStreamHost localHost(local);
        std::vector<StreamController::SectionPtr> list;
        for (const Entry& e : c.entries) {
            list.push_back(section(40, e.minutes, e.sender));
        }
        local.addToPresent(list);
        local.performLayout(localHost, QSizeF(kWidth, kHeight));
        for (std::size_t i = 0; i < list.size(); ++i) {
            ASSERT_TRUE(list[i]->runState);
            EXPECT_EQ(*list[i]->runState, c.expected[i]) << "entry " << i;
        }
    }
}

// Heights and positions against a plain walk from the newest section, the way they are defined.
TEST_F(StreamLayout, PositionsMatchAWalkOverEverySection) {
    // The fixed seed gives the same heights, 20 to 219, on each run. At 20 minutes apart the 300
    // sections span more than four days, so the walk crosses several stamps.
    QRandomGenerator random(7);
    std::vector<StreamController::SectionPtr> history;
    std::vector<StreamController::SectionPtr> present;
    for (int i = 0; i < 300; ++i) {
        const int minutes = -3 * 24 * 60 + i * 20;
        auto s = section(20 + random.bounded(200), minutes);
        (i < 120 ? history : present).push_back(s);
    }
    // History pages go in newest first, and the second page continues toward older entries where
    // the first one ended.
    std::reverse(history.begin(), history.end());
    stream.setPadding({30, 12});
    stream.addToPresent(present);
    stream.addToHistory({history.begin(), history.begin() + 60});
    stream.addToHistory({history.begin() + 60, history.end()});
    layout();
    // Two neighbours are caught a quarter of the way through their collapse, with a presence
    // between 0 and 1, so the comparison also covers fractional heights and gaps.
    stream.removeAnimated(present[10]);
    stream.removeAnimated(present[11]);
    time.frame();
    time.frame(100ms);
    layout();

    const auto order = stream.sections();
    // Returns the top of the section at this index by stepping from the newest to the oldest,
    // starting above the bottom padding of 12. Passing order.size() matches no section, so the
    // walk runs to its end and yields the minimum scroll.
    auto walkTop = [&](std::size_t index) {
        double cursor = -12;
        double group = 0;
        for (std::size_t d = order.size(); d-- > 0;) {
            const double p = order[d]->presence();
            // The stamp scales with the most present section of its day, so it keeps its full size
            // as long as one section is fully there.
            group = std::max(group, p);
            cursor -= order[d]->height() * p;
            if (d == index) {
                return cursor;
            }
            cursor -= p * StreamController::kSectionGap;
            if (d == 0 || order[d - 1]->key() != order[d]->key()) {
                cursor -= group * kGapAndStamp;
                group = 0;
            }
        }
        return cursor + kHeight - 30; // past the oldest: the minimum scroll
    };
    for (std::size_t i = 0; i < order.size(); i += 7) {
        // 120 history sections come before slot 0, so display index 0 is slot -120 and index 126
        // is slot 6.
        const StreamSlot slot = static_cast<StreamSlot>(i) - static_cast<StreamSlot>(120);
        ASSERT_NEAR(stream.topOf(slot), walkTop(i), 1e-6) << "slot " << slot;
    }
    EXPECT_NEAR(stream.minScroll(kHeight), walkTop(order.size()), 1e-6);
}

TEST_F(StreamLayout, AFreeAnchorKeepsTheTopmostVisibleSectionStillUnderAdditions) {
    struct Case {
        const char* name;
        bool below;
        int count;
    };
    for (const Case& c : {Case{"one below", true, 1}, Case{"a page above", false, 50},
                          Case{"three below", true, 3}}) {
        SCOPED_TRACE(c.name);
        StreamController local;
        tovik::test::FakeStreamHost localHost(local);
        auto localPosition = local.scrollController().createScrollPosition({});
        local.scrollController().attach(*localPosition);
        auto all = sections(100, 50, 700);
        std::reverse(all.begin(), all.end());
        local.addToHistory(all);
        local.performLayout(localHost, QSizeF(kWidth, kHeight));
        local.setAnchor(StreamAnchor::free);
        localPosition->jumpTo(-2000);
        local.performLayout(localHost, QSizeF(kWidth, kHeight));
        const double before = all[60]->offset.y();
        const double range = local.minScroll(kHeight);
        if (c.below) {
            local.addToPresent(sections(c.count, 70, 800));
        } else {
            local.addToHistory(sections(c.count, 30, 100));
        }
        local.performLayout(localHost, QSizeF(kWidth, kHeight));
        EXPECT_EQ(all[60]->offset.y(), before);
        if (!c.below) {
            // Fifty older sections add 50 * (30 + 8) = 1900 pixels. They fall on the same day, so
            // no second stamp is added.
            EXPECT_NEAR(local.minScroll(kHeight), range - c.count * (30 + 8), 1e-6);
        }
        // With the free anchor the view does not follow new sections, so an addition must not ask
        // for a fly-in.
        EXPECT_FALSE(local.flyInPending());
        local.scrollController().detach(*localPosition);
    }
}

TEST_F(StreamLayout, TheBottomAnchorKeepsTheNewestSectionOnTheBottomEdge) {
    seed(sections(30, 50));
    layout();
    ReducedMotion reduced; // no fly-in: the new section shows at once
    auto newest = section(120, 700);
    stream.addToPresent({newest});
    layout();
    // The offset stays at 0 and the content moves instead: the new section takes 480 to 600 in the
    // box, and the older ones rise by its height and gap.
    EXPECT_EQ(pixels(), 0);
    EXPECT_EQ(boxTop(newest), kHeight - 120);
}

TEST_F(StreamLayout, GrowthBelowTheTopmostVisibleSectionMovesOnlyWhatIsBelowIt) {
    for (const StreamAnchor anchor : {StreamAnchor::free, StreamAnchor::bottom}) {
        SCOPED_TRACE(anchor == StreamAnchor::free ? "free" : "bottom");
        StreamController local;
        tovik::test::FakeStreamHost localHost(local);
        auto localPosition = local.scrollController().createScrollPosition({});
        local.scrollController().attach(*localPosition);
        auto all = sections(40, 50);
        local.addToHistory({all.rbegin(), all.rend()});
        local.performLayout(localHost, QSizeF(kWidth, kHeight));
        if (anchor == StreamAnchor::free) {
            local.setAnchor(StreamAnchor::free);
            localPosition->jumpTo(-300);
            local.performLayout(localHost, QSizeF(kWidth, kHeight));
        }
        // At -300 the box shows sections 24..34; 30 grows.
        std::map<int, double> before;
        for (int i : {28, 30, 31, 33}) {
            before[i] = all[static_cast<std::size_t>(i)]->offset.y();
        }
        static_cast<FakeStreamSection&>(*all[30]).trueHeight += 100;
        // No call announces the new height, so this layout has to pick it up by itself.
        local.performLayout(localHost, QSizeF(kWidth, kHeight));
        auto top = [&](int i) { return all[static_cast<std::size_t>(i)]->offset.y(); };
        // The free anchor holds the topmost visible section, 24, so growth pushes the newer ones
        // down. The bottom anchor holds the newest end, so section 30 extends upward and carries
        // the older ones up by the same 100.
        if (anchor == StreamAnchor::free) {
            EXPECT_EQ(top(28), before[28]);
            EXPECT_EQ(top(30), before[30]);
            EXPECT_EQ(top(31), before[31] + 100);
            EXPECT_EQ(top(33), before[33] + 100);
        } else {
            EXPECT_EQ(top(33), before[33]);
            EXPECT_EQ(top(31), before[31]);
            EXPECT_EQ(top(30), before[30] - 100);
            EXPECT_EQ(top(28), before[28] - 100);
        }
        local.scrollController().detach(*localPosition);
    }
}

TEST_F(StreamLayout, DayStampsPinUnderTheTopPaddingAndPushEachOther) {
    // Twenty sections yesterday and twenty today; today's stamp tops the content at -1178 and
    // yesterday's at -2364.
    std::vector<StreamController::SectionPtr> all = sections(20, 50, -60);
    auto today = sections(20, 50, 600);
    all.insert(all.end(), today.begin(), today.end());
    seed(all);
    stream.setPadding({40, 0});
    layout();
    stream.setAnchor(StreamAnchor::free);
    struct Case {
        double pixels;
        double todayY;
        bool todayNatural;
        double yesterdayY;
    };
    // A stamp's natural place in the box is its content top + 600 - pixels. At -700 today's is
    // -1178 + 600 + 700 = 122, below the padding of 40, so it stays there while yesterday's is
    // pinned at 40. At -638 today's reaches 60 and pushes yesterday's to 26, which keeps 34
    // between their tops: the stamp's 18 and two gaps of 8. At -500 today's would be at 22, so it
    // is pinned at 40 and yesterday's goes to 6.
    for (const Case& c :
         {Case{-700, 122, true, 40}, Case{-638, 60, true, 26}, Case{-500, 40, false, 6}}) {
        SCOPED_TRACE(c.pixels);
        pos().jumpTo(c.pixels);
        layout();
        ASSERT_GE(stream.groups().size(), 2u);
        // Groups are listed with the newest day first, the reverse of the display order.
        const auto& newer = stream.groups()[0];
        const auto& older = stream.groups()[1];
        EXPECT_GT(newer.key, older.key);
        EXPECT_NEAR(newer.offset.y(), c.todayY, 1e-9);
        EXPECT_EQ(newer.natural, c.todayNatural);
        EXPECT_NEAR(older.offset.y(), c.yesterdayY, 1e-9);
        EXPECT_FALSE(older.natural);
    }
}

TEST_F(StreamLayout, BuildsOnlyTheSectionsNearTheVisibleRange) {
    std::vector<StreamController::SectionPtr> all;
    for (int i = 0; i < 10'000; ++i) {
        // 400 sections a day, one minute apart, over 25 days that begin 20 days before day zero.
        // For example, i = 805 falls on the third of these days at 00:05.
        all.push_back(section(50, i / 400 * 24 * 60 - 20 * 24 * 60 + i % 400));
    }
    seed(all);
    layout();
    stream.setAnchor(StreamAnchor::free);
    // A section and its gap take 58 pixels, so two box heights hold ceil(1200 / 58) = 21, and two
    // more may straddle the ends. The total of 10,000 plays no part in the bound.
    const std::size_t bound = static_cast<std::size_t>(std::ceil(2 * kHeight / 58.0)) + 2;
    for (double at : {0.0, -3000.0, -250'000.0, stream.minScroll(kHeight)}) {
        SCOPED_TRACE(at);
        pos().jumpTo(at);
        layout();
        EXPECT_LE(stream.builtSlots().size(), bound);
        // The host must hold children for exactly the built slots, so those left behind by a far
        // jump have to be dropped.
        EXPECT_EQ(host.children, stream.builtSlots());
    }
}

TEST_F(StreamLayout, AddingOneSectionAtTheBottomMeasuresOnlyThatSection) {
    seed(sections(5000, 50));
    layout();
    // Resetting the counters after the first layout leaves only the cost of the addition. It must
    // stay at one build and one measurement although 5000 sections are already there.
    host.measures = 0;
    host.builds = 0;
    stream.addToPresent({section(60, 700)});
    layout();
    EXPECT_EQ(host.builds, 1);
    EXPECT_EQ(host.measures, 1);
}

TEST_F(StreamLayout, PrependingAHistoryPageKeepsTheVisibleContentStill) {
    seed(sections(200, 50));
    layout();
    stream.setAnchor(StreamAnchor::free);
    pos().jumpTo(stream.minScroll(kHeight) + 100); // near the oldest end, where pages load
    layout();
    // Index 194 of 200, counted from the newest, leaves five older sections above it. They take 5
    // * 58 = 290 pixels, of which 100 are scrolled off, so this one is well inside the box.
    auto visible = stream.history()[194];
    const double before = boxTop(visible);
    const double pixelsBefore = pixels();
    stream.addToHistory(sections(50, 80, 300));
    layout();
    EXPECT_EQ(boxTop(visible), before);
    EXPECT_EQ(pixels(), pixelsBefore);
    // The tolerance of 0 asks for equality: layout must give the position the new minimum even
    // though the offset itself did not move.
    EXPECT_NEAR(pos().minScrollExtent(), stream.minScroll(kHeight), 0);
}

TEST(StreamDay, KeysAreLocalMidnightsOfCalendarDays) {
    const QDate day(2026, 3, 29);
    // The two times are only two minutes apart but lie on either side of local midnight, so their
    // keys must differ.
    const auto lateEvening = QDateTime(day.addDays(-1), QTime(23, 59)).toMSecsSinceEpoch();
    const auto earlyMorning = QDateTime(day, QTime(0, 1)).toMSecsSinceEpoch();
    EXPECT_NE(tovik::streamDayKey(lateEvening), tovik::streamDayKey(earlyMorning));
    // The expected value uses the machine's own time zone, as the timestamps do, so the check does
    // not depend on where it runs.
    EXPECT_EQ(tovik::streamDayKey(earlyMorning), day.startOfDay().toMSecsSinceEpoch());
    EXPECT_EQ(tovik::streamDayDate(tovik::streamDayKey(lateEvening)), day.addDays(-1));
}

TEST(StreamDay, TodayAndYesterdayFollowTheCalendar) {
    const tovik::AppLocalizationsEn en;
    const tovik::AppLocalizationsZh zh;
    // The last Sunday of March: a 23-hour day in much of Europe.
    const QDate today(2026, 3, 29);
    // Built from calendar days rather than by subtracting 24 hours, which would miss midnight on a
    // day when the clocks change.
    auto key = [](QDate d) { return d.startOfDay().toMSecsSinceEpoch(); };
    EXPECT_EQ(tovik::streamDayText(key(today), today, en), QStringLiteral("Today"));
    EXPECT_EQ(tovik::streamDayText(key(today.addDays(-1)), today, en), QStringLiteral("Yesterday"));
    EXPECT_EQ(tovik::streamDayText(key(today.addDays(-1)), today, zh), QStringLiteral("昨天"));
    EXPECT_EQ(tovik::streamDayText(key(today), today, zh), QStringLiteral("今天"));
    // Days before yesterday are shown as year, month and day with leading zeros.
    EXPECT_EQ(tovik::streamDayText(key(QDate(2024, 3, 7)), today, en),
              QStringLiteral("2024-03-07"));
    // The current day is an argument, not read from the clock: 27 March seen from 28 March is
    // yesterday, though it lies two days before the date used above.
    EXPECT_EQ(tovik::streamDayText(key(today.addDays(-2)), today.addDays(-1), en),
              QStringLiteral("Yesterday"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
