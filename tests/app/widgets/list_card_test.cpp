// Person rows: the list card's taps and menus, and the pick row's check circle.

#include "app/widgets/list_card.h"
#include "app/widgets/select_row.h"
#include "app/widgets/tags.h"
#include "tests/app/widgets/kit_test_support.h"

#include <gtest/gtest.h>

using namespace tovik;
using namespace std::chrono_literals;

namespace {
namespace TOVIK_UNITY_ID {

// The shared mouse helper sends the left button only, so the secondary click is built here. On
// release the set of held buttons is already empty, while the button that caused the event is
// still the right one.
void rightClick(QWidget& widget, QPointF at) {
    QMouseEvent down(QEvent::MouseButtonPress, at, widget.mapTo(widget.window(), at),
                     widget.mapToGlobal(at), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, widget.mapTo(widget.window(), at),
                   widget.mapToGlobal(at), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &up);
}

// Runs the same gestures on both kinds of card. With a menu they give one tap and two menus;
// without one, two taps and no menu.
TEST(ListCard, TapsLongPressesAndSecondaryClicks) {
    struct Case {
        const char* name;
        bool withMenu;
    };
    for (const Case c : {Case{"with a menu", true}, Case{"without a menu", false}}) {
        test::FakeTime time;
        int taps = 0;
        std::vector<QPoint> menus;
        QWidget window;
        window.resize(400, 200);
        ListCard::Settings settings{.uid = 7,
                                    .title = QStringLiteral("<b>Ada</b>"),
                                    .bot = true,
                                    .subtitle = QStringLiteral("last seen recently"),
                                    .onTap = [&] { ++taps; }};
        // Leaving onMenu unset is the only difference between the two cases.
        if (c.withMenu) {
            settings.onMenu = [&](QPoint at) { menus.push_back(at); };
        }
        auto* card = new ListCard(std::move(settings), &window);
        // Placed 40 down so that card and window coordinates differ: the secondary click at (300,
        // 12) on the card must report (300, 52).
        card->setGeometry(0, 40, 400, card->sizeHint().height());
        test::showActive(window);
        // Ends the test on null, because the next line dereferences the tag.
        ASSERT_NE(card->tag(), nullptr);
        EXPECT_EQ(card->tag()->label(), QStringLiteral("Bot"));
        test::click(*card, {200, 10});
        EXPECT_EQ(taps, 1) << c.name;
        // With a menu a long press opens it at the card's centre and is no tap; without one
        // the press is an ordinary click once released.
        test::press(*card, {30, 10});
        // The button stays down while the fake clock moves, so a long press can fire before the
        // release.
        time.advance(600ms);
        test::release(*card, {30, 10});
        rightClick(*card, {300, 12});
        EXPECT_EQ(taps, c.withMenu ? 1 : 2) << c.name;
        if (c.withMenu) {
            // The order counts as well: the long press comes first and reports the centre, then
            // the secondary click reports its own point.
            const QPoint centre = card->mapTo(&window, card->rect().center());
            EXPECT_EQ(menus, (std::vector<QPoint>{centre, QPoint(300, 52)})) << c.name;
        } else {
            EXPECT_TRUE(menus.empty()) << c.name;
        }
    }
}

TEST(SelectRow, ATapReportsAndTheCircleShowsTheChoice) {
    int taps = 0;
    SelectRow row(new TovikAvatar({.side = 36, .name = QStringLiteral("Ada"), .uid = 3}),
                  QStringLiteral("Ada Lovelace"), nullptr, true, [&] { ++taps; });
    // Takes the height from the row's own hint, so the minimum checked below is one the row asks
    // for itself.
    row.resize(360, row.sizeHint().height());
    test::showActive(row);
    EXPECT_GE(row.height(), SelectRow::kMinHeight);
    // Read before the click, so the tick comes from the `true` passed to the constructor.
    EXPECT_TRUE(row.checkCircle().ticked());
    test::click(row);
    EXPECT_EQ(taps, 1);
}

} // namespace TOVIK_UNITY_ID
} // namespace
