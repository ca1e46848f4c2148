/*
 * Runs ListEmitter<int> through its changing and reading calls and checks both the elements left
 * behind and the notifications sent. Tests that need a filled list start from a Fixture, whose
 * listener copies the list at the moment it is called, so a notification sent before the change
 * was finished would show up as a stale copy. The two table tests form a pair with a new Fixture
 * per case: one holds calls that must notify exactly once, the other calls that throw or return
 * false, keep 1, 2, 3 and notify nobody.
 */
#include "vexo/src/core/list_emitter.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

using vexo::ListEmitter;

namespace {
namespace TOVIK_UNITY_ID {

using Ints = std::vector<int>;

// A list of 1, 2, 3 that counts its notifications and what its listener saw.
struct Fixture {
    Fixture() {
        list.addAll(Ints{1, 2, 3});
        // Added after the initial fill, so that fill is not counted and notifications starts at 0
        // for the test. The callback captures this, so a Fixture has to stay where it was built.
        list.addListener([this] {
            ++notifications;
            seen = list.toList();
        });
    }
    ListEmitter<int> list;
    int notifications = 0;
    Ints seen;
};

TEST(ListEmitter, EveryChangingCallNotifiesOnceAfterTheChange) {
    struct Case {
        const char* name;
        std::function<void(ListEmitter<int>&)> change;
        Ints expected;
    };
    // What counts is that the call succeeded, not that the elements differ: adding nothing,
    // removing without a match, setting an equal element and sorting a sorted list each notify
    // once. "addAll of itself" feeds the list its own elements while it grows, and must still end
    // after one copy.
    const std::vector<Case> cases = {
        {"add", [](auto& l) { l.add(4); }, {1, 2, 3, 4}},
        {"addAll of three",
         [](auto& l) {
             l.addAll({4, 5, 6});
         },
         {1, 2, 3, 4, 5, 6}},
        {"addAll of nothing", [](auto& l) { l.addAll(Ints{}); }, {1, 2, 3}},
        {"addAll of itself", [](auto& l) { l.addAll(l.elements()); }, {1, 2, 3, 1, 2, 3}},
        {"remove present", [](auto& l) { EXPECT_TRUE(l.remove(2)); }, {1, 3}},
        {"removeAt", [](auto& l) { EXPECT_EQ(l.removeAt(0), 1); }, {2, 3}},
        {"removeLast", [](auto& l) { EXPECT_EQ(l.removeLast(), 3); }, {1, 2}},
        {"removeWhere without a match",
         [](auto& l) { l.removeWhere([](int x) { return x > 9; }); },
         {1, 2, 3}},
        {"removeWhere", [](auto& l) { l.removeWhere([](int x) { return x % 2 == 1; }); }, {2}},
        {"clear", [](auto& l) { l.clear(); }, {}},
        {"sort descending", [](auto& l) { l.sort(std::greater<>()); }, {3, 2, 1}},
        {"sort natural", [](auto& l) { l.sort(); }, {1, 2, 3}},
        {"setRange with skip",
         [](auto& l) {
             // The end index is exclusive, so places 1 and 2 are filled. A skip of 1 passes over
             // the 7, which puts 8 and 9 there and leaves the leading 1 alone.
             l.setRange(1, 3, Ints{7, 8, 9}, 1);
         },
         {1, 8, 9}},
        {"setRange empty", [](auto& l) { l.setRange(2, 2, Ints{}); }, {1, 2, 3}},
        {"set to an equal element", [](auto& l) { l.set(1, 2); }, {1, 2, 3}},
        {"set", [](auto& l) { l.set(1, 5); }, {1, 5, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.change(f.list);
        EXPECT_EQ(f.notifications, 1);
        EXPECT_EQ(f.seen, c.expected); // the listener saw the finished change
        EXPECT_EQ(f.list.elements(), c.expected);
    }
}

TEST(ListEmitter, FailedOrEmptyChangesNotifyNobody) {
    struct Case {
        const char* name;
        std::function<void(ListEmitter<int>&)> change;
    };
    // With three elements, index 3 is the first invalid one. Removing an absent value is an
    // ordinary outcome reported by false, while a bad index or range throws.
    const std::vector<Case> cases = {
        {"remove absent", [](auto& l) { EXPECT_FALSE(l.remove(9)); }},
        {"removeAt past the end", [](auto& l) { EXPECT_THROW(l.removeAt(3), std::out_of_range); }},
        {"set past the end", [](auto& l) { EXPECT_THROW(l.set(3, 0), std::out_of_range); }},
        {"setRange past the end",
         [](auto& l) {
             // Two elements would be enough for the range 2 to 4, so it is the end index beyond
             // length 3 that fails here.
             EXPECT_THROW(l.setRange(2, 4, Ints{1, 2}), std::out_of_range);
         }},
        {"setRange with too few elements",
         [](auto& l) {
             // Three places need filling, but after the skip only 8 and 9 are left. The unchanged
             // list checked below shows that no place was overwritten before the throw.
             EXPECT_THROW(l.setRange(0, 3, Ints{7, 8, 9}, 1), std::out_of_range);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.change(f.list);
        EXPECT_EQ(f.notifications, 0);
        EXPECT_EQ(f.list.elements(), (Ints{1, 2, 3}));
    }

    ListEmitter<int> empty;
    int calls = 0;
    empty.addListener([&] { ++calls; });
    EXPECT_THROW(empty.removeLast(), std::out_of_range);
    EXPECT_EQ(calls, 0);
    empty.clear(); // clearing an empty list still notifies
    EXPECT_EQ(calls, 1);
}

TEST(ListEmitter, ReadingOperations) {
    Fixture f;
    const auto& list = f.list;
    EXPECT_EQ(list[1], 2);
    EXPECT_THROW(list.elementAt(3), std::out_of_range);
    EXPECT_EQ(list.first(), 1);
    EXPECT_EQ(list.last(), 3);
    // The exception type tells the two failures of single() apart: length_error for more than one
    // element, out_of_range (below) for none.
    EXPECT_THROW(list.single(), std::length_error);
    EXPECT_EQ(list.indexWhere([](int x) { return x > 1; }), 1);
    EXPECT_EQ(list.indexWhere([](int x) { return x > 5; }), -1);
    EXPECT_TRUE(list.contains(3));
    // Without an end the sublist runs to the last element; a given end is exclusive, so (0, 1)
    // yields just the first.
    EXPECT_EQ(list.sublist(1), (Ints{2, 3}));
    EXPECT_EQ(list.sublist(0, 1), Ints{1});
    EXPECT_THROW(list.sublist(2, 5), std::out_of_range);
    EXPECT_EQ(f.notifications, 0);

    ListEmitter<int> empty;
    EXPECT_THROW(empty.first(), std::out_of_range);
    EXPECT_THROW(empty.single(), std::out_of_range);
    empty.add(4);
    EXPECT_EQ(empty.single(), 4);
}

TEST(ListEmitter, ForEachFailsWhenTheActionChangesTheLength) {
    Fixture f;
    Ints visited;
    // The add inside the callback succeeds; forEach then notices the new length and throws before
    // handing out the next element. Hence 3 is never visited, yet the 4 stays in the list, as the
    // second pass shows.
    EXPECT_THROW(f.list.forEach([&](int x) {
        visited.push_back(x);
        if (x == 2) {
            f.list.add(4);
        }
    }),
                 vexo::ConcurrentModificationError);
    EXPECT_EQ(visited, (Ints{1, 2}));

    Ints all;
    f.list.forEach([&](int x) { all.push_back(x); });
    EXPECT_EQ(all, (Ints{1, 2, 3, 4}));
}

} // namespace TOVIK_UNITY_ID
} // namespace
