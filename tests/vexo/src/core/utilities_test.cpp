/*
 * Checks the small helpers of the core library: a keyed map, range and remap arithmetic, local
 * calendar days, list helpers and a holder for loading, value or error. The map tests mostly start
 * from a fresh three-entry map and compare its order through a list of names. The date test pins
 * the clock, since "today" and the list label depend on the current time. Two tests change a list
 * from inside a callback while it is being walked and expect an error instead of a result.
 */
#include "tests/support/fake_time.h"
#include "vexo/src/core/auto_map.h"
#include "vexo/src/core/collections.h"
#include "vexo/src/core/dates.h"
#include "vexo/src/core/late.h"
#include "vexo/src/core/range.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using tovik::test::FakeTime;

namespace {
namespace TOVIK_UNITY_ID {

// The name is apart from the id so that a replaced entry can be told from the old one under the
// same key.
struct Group {
    std::string id;
    std::string name;
};

// The map takes each key from the element itself, so entries are added without naming a key. The
// order Alpha, Beta, Gamma is what the order checks build on.
vexo::AutoMap<std::string, Group> groups() {
    vexo::AutoMap<std::string, Group> map([](const Group& g) { return g.id; });
    map.addAll({{"a", "Alpha"}, {"b", "Beta"}, {"c", "Gamma"}});
    return map;
}

std::vector<std::string> namesOf(const vexo::AutoMap<std::string, Group>& map) {
    std::vector<std::string> names;
    for (const auto& g : map) {
        names.push_back(g.name);
    }
    return names;
}

TEST(AutoMap, RemovingKeepsTheOtherKeysFindingTheirValues) {
    auto map = groups();
    auto removed = map.remove("b");
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->name, "Beta");
    // "c" was added after "b", so a lookup that kept an outdated position after the removal would
    // go wrong here.
    ASSERT_TRUE(map.find("c"));
    EXPECT_EQ(map.find("c")->name, "Gamma");
    EXPECT_EQ(map.find("b"), nullptr);
    EXPECT_FALSE(map.remove("b"));
    map.add({"d", "Delta"});
    EXPECT_EQ(map.find("d")->name, "Delta");
    EXPECT_EQ(namesOf(map), (std::vector<std::string>{"Alpha", "Gamma", "Delta"}));
}

TEST(AutoMap, AddingAKnownKeyReplacesInPlace) {
    auto map = groups();
    map.add({"a", "Alpha 2"});
    // The new "a" keeps the first place; removing and appending it would give Beta, Gamma, Alpha
    // 2.
    EXPECT_EQ(namesOf(map), (std::vector<std::string>{"Alpha 2", "Beta", "Gamma"}));
    EXPECT_TRUE(map.containsKey("a"));
    map.clear();
    EXPECT_TRUE(map.isEmpty());
    EXPECT_FALSE(map.containsKey("a"));
}

TEST(AutoMap, AddAllFailsWhenTheListChangesUnderIt) {
    std::vector<Group> incoming{{"a", "Alpha"}, {"b", "Beta"}};
    vexo::AutoMap<std::string, Group> map([&](const Group& g) {
        if (g.id == "a") {
            incoming.push_back({"z", "Zeta"});
        }
        return g.id;
    });
    EXPECT_THROW(map.addAll(incoming), vexo::ConcurrentModificationError);
    // There is no rollback: the element handled before the change was noticed stays in the map.
    EXPECT_EQ(map.length(), 1u);
}

TEST(Range, Intersects) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double a, b;
        bool expected;
    };
    // Both ends are inclusive: 10..20 and -3..0 touch 0..10 in one point and count. -5..15 has
    // neither end inside the range but encloses it, so testing the ends alone would miss it.
    // NaN..5 counts, two NaN ends do not.
    const std::vector<Case> cases = {
        {-5, 15, true}, {11, 12, false}, {10, 20, true}, {-3, 0, true},
        {2, 3, true},   {-9, -1, false}, {nan, 5, true}, {nan, nan, false},
    };
    const vexo::Range range{0, 10};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + ".." + std::to_string(c.b));
        EXPECT_EQ(range.intersects(c.a, c.b), c.expected);
    }
}

TEST(Range, InflateAndShiftChangeTheSameRange) {
    vexo::Range range{0, 10};
    // 0..10 inflated by 2 is -2..12, and shifted by 5 it is 3..17. Each call must act on the range
    // itself, not on a copy, for the chain to show here.
    range.inflate(2).shift(5);
    EXPECT_EQ(range.start, 3);
    EXPECT_EQ(range.end, 17);
}

TEST(Remap, ClampsThenScales) {
    EXPECT_EQ(vexo::remap(-4, 10, 20), 0);
    EXPECT_EQ(vexo::remap(25, 10, 20), 1);
    // NaN ends at the upper limit, so the result is still within 0..1.
    EXPECT_EQ(vexo::remap(std::nan(""), 10, 20), 1);
    EXPECT_EQ(vexo::remap(12.5, 10, 20), 0.25);
}

// The test main runs in UTC+8, so a local day starts at 16:00 UTC of the day before.
TEST(Dates, CalendarDaysAreLocal) {
    FakeTime time(QDateTime(QDate(2026, 3, 7), QTime(9, 30), Qt::LocalTime));
    const qint64 localMidnight =
        QDateTime(QDate(2026, 3, 6), QTime(16, 0), Qt::UTC).toMSecsSinceEpoch();

    EXPECT_EQ(vexo::epoch(localMidnight), QDateTime(QDate(2026, 3, 7), QTime(0, 0), Qt::LocalTime));
    EXPECT_TRUE(vexo::isToday(vexo::epoch(localMidnight)));
    EXPECT_FALSE(vexo::isToday(vexo::epoch(localMidnight - 1)));
    // The added 12,345,678 ms are about 3 h 25 min, still the same local day, so the time is cut
    // back to midnight.
    EXPECT_EQ(vexo::date(vexo::epoch(localMidnight + 12'345'678)), vexo::epoch(localMidnight));

    struct Case {
        QDateTime at;
        QString expected;
    };
    // Days are compared by date, not by distance: 23:59 today lies after the pinned 09:30 and
    // still shows a time, while yesterday's 23:59 shows month and day, unpadded and without the
    // year.
    const std::vector<Case> cases = {
        {QDateTime(QDate(2026, 3, 7), QTime(9, 5), Qt::LocalTime), "09:05"},
        {QDateTime(QDate(2026, 3, 7), QTime(23, 59), Qt::LocalTime), "23:59"},
        {QDateTime(QDate(2026, 3, 6), QTime(23, 59), Qt::LocalTime), "3/6"},
        {QDateTime(QDate(2025, 12, 25), QTime(8, 0), Qt::LocalTime), "12/25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at.toString().toStdString());
        EXPECT_EQ(vexo::listTime(c.at), c.expected);
    }
    // Only the clock moves: the moment that gave "09:05" above now gives "3/7", while clockTime
    // keeps showing the time.
    time.setWallTime(QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::LocalTime));
    EXPECT_EQ(vexo::listTime(QDateTime(QDate(2026, 3, 7), QTime(9, 5), Qt::LocalTime)), "3/7");
    EXPECT_EQ(vexo::clockTime(QDateTime(QDate(2026, 3, 7), QTime(9, 5), Qt::LocalTime)), "09:05");
    EXPECT_TRUE(
        vexo::isSameDay(vexo::epoch(localMidnight), vexo::epoch(localMidnight + 86'399'999)));
    EXPECT_FALSE(
        vexo::isSameDay(vexo::epoch(localMidnight), vexo::epoch(localMidnight + 86'400'000)));
}

TEST(Collections, SortByDescAndLastWhereOrNull) {
    std::vector<Group> list{{"1", "b"}, {"2", "c"}, {"3", "a"}, {"4", "c"}};
    vexo::sortByDesc(list, &Group::name);
    std::vector<std::string> ids;
    for (const auto& g : list) {
        ids.push_back(g.id);
    }
    // "2" and "4" share the name "c" and keep their order, so the sort has to be stable.
    EXPECT_EQ(ids, (std::vector<std::string>{"2", "4", "1", "3"}));

    std::vector<int> numbers{1, 2, 3, 4, 5};
    EXPECT_EQ(vexo::lastWhereOrNull(numbers, [](int x) { return x % 2 == 0; }), 4);
    EXPECT_EQ(vexo::lastWhereOrNull(numbers, [](int x) { return x > 5; }), std::nullopt);
    EXPECT_THROW(vexo::lastWhereOrNull(numbers,
                                       [&](int) {
                                           numbers.pop_back();
                                           return false;
                                       }),
                 vexo::ConcurrentModificationError);
}

TEST(Late, EqualityByStateAndContent) {
    using L = vexo::Late<int>;
    const auto error = std::make_exception_ptr(std::runtime_error("x"));
    EXPECT_EQ(L::value(1), L::value(1));
    EXPECT_NE(L::value(1), L::value(2));
    EXPECT_EQ(L::loading(), L::loading());
    EXPECT_NE(L::loading(), L::value(0));
    EXPECT_EQ(L::error(error), L::error(error));
    // Exception pointers compare by the object they point to, so an equal message in another
    // object is a different error.
    EXPECT_NE(L::error(error), L::error(std::make_exception_ptr(std::runtime_error("x"))));
    EXPECT_EQ(L::value(3).get(), 3);
    EXPECT_EQ(L::loading().getIf(), nullptr);
    EXPECT_EQ(L::error(error).errorOrNull(), error);
}

} // namespace TOVIK_UNITY_ID
} // namespace
