/*
 * Drives the chat emoji panel in fake time: the grid's layout, the recent group, search, the
 * strip, and the drags that close or expand the panel. The fixture joins a Keyboard, a Device over
 * a plain QWindow, and recents kept in a temporary directory; the panel is built on the keyboard
 * and the recents. Tests act on the panel with mouse, keys or input method and read the outcome
 * from the panel, from the chosen glyphs or from the Keyboard. The panel exists only after open(),
 * so helpers that reach the grid need that call first.
 */
#include "app/core/design/design_colors.h"
#include "app/core/platform/device.h"
#include "app/l10n/current_l10n.h"
#include "app/models/emoji/emoji_recents.h"
#include "app/models/keyboard.h"
#include "app/widgets/emoji/emoji_keyboard.h"
#include "app/widgets/search_field.h"
#include "tests/app/widgets/kit_test_support.h"
#include "vexo/src/core/app_lifecycle.h"
#include "vexo/src/window/x_keyboard.h"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;
using namespace std::chrono_literals;

namespace {
namespace TOVIK_UNITY_ID {

// The panel with the packaged catalogue and keywords, 280 high (the compact height) in a
// 393 x 852 window.
class EmojiKeyboardTest : public ::testing::Test {
protected:
    EmojiKeyboardTest() {
        view.resize(393, 852);
        keyboard.showEmojiKeyboard();
        // Each test has its own new directory, so loading finds no recents and the recent group is
        // absent until a test records some.
        recents.load();
    }
    ~EmojiKeyboardTest() override {
        // The panel goes before the locale changes and before the members are destroyed; chosen,
        // which its signal writes to, is declared after it and would otherwise go first. The
        // language is shared by the process, so it returns to English.
        panel.reset();
        currentLanguage().setLocale(UiLocale{QStringLiteral("en")});
    }

    ChatEmojiKeyboard& open(int width = 375) {
        panel = std::make_unique<ChatEmojiKeyboard>(keyboard, recents);
        // The height of 280 is the one the drag tests divide by to get fractions.
        panel->resize(width, 280);
        QObject::connect(panel.get(), &ChatEmojiKeyboard::glyphChosen,
                         [this](const QString& glyph) { chosen << glyph; });
        showActive(*panel);
        return *panel;
    }
    EmojiGridView& grid() { return *panel->grid(); }
    QStringList groupKeys() {
        QStringList keys;
        for (const EmojiGridGroup& group : grid().groups()) {
            keys << group.key;
        }
        return keys;
    }
    QPointF cellCentre(const QString& group, int index) {
        const auto rect = grid().cellRect(group, index);
        // A missing cell is recorded as a failure and gives the origin, so the empty optional is
        // never read.
        EXPECT_TRUE(rect);
        return rect ? rect->center() : QPointF();
    }
    // A drag of the grid from `from` by `dy` in steps, resting `rest` before the release.
    void dragGrid(QPointF from, double dy, std::chrono::milliseconds rest) {
        press(grid(), from);
        // Eight steps of 5 ms make a move of 40 ms, so 40 px travels at 1 px per ms. With no rest
        // the release keeps that speed and counts as a fling; a rest of 100 ms leaves only the
        // distance to count.
        const int steps = 8;
        for (int i = 1; i <= steps; ++i) {
            time.advance(5ms);
            mouse(grid(), QEvent::MouseMove, from + QPointF(0, dy * i / steps));
        }
        time.advance(rest);
        release(grid(), from + QPointF(0, dy));
    }

    // The order of these members matters: Device uses the view, insets and lifecycle, Keyboard
    // uses the tracker and Device, and the panel uses Keyboard and recents. Each is built after
    // what it needs and destroyed before it.
    FakeTime time;
    QTemporaryDir dir;
    QWindow view;
    vexo::XKeyboard tracker{vexo::KeyboardFunctions{}}; // a desktop: no on-screen keyboard
    vexo::XInsets insets{[] { return vexo::EdgeInsets{}; }};
    vexo::ManualAppLifecycle lifecycle;
    Device device{[this] { return &view; }, insets, lifecycle};
    Keyboard keyboard{tracker, device};
    EmojiRecents recents{[this]() -> std::optional<QString> { return dir.path(); }};
    std::unique_ptr<ChatEmojiKeyboard> panel;
    QStringList chosen;
};

TEST_F(EmojiKeyboardTest, GridMetricsFollowTheWidth) {
    struct Case {
        int width;
        int columns;
        double cell;
        double padding;
    };
    // At 375, eight cells of 37 and two paddings of 7 leave 65 px to share among seven gaps. The
    // pair 419 and 420 marks the step where a ninth column fits and the padding drops from 7 to 5.
    // Between rows the gap is 9 at every width.
    for (const Case& c :
         {Case{375, 8, 37, 7}, Case{600, 14, 40, 5}, Case{419, 8, 40, 7}, Case{420, 9, 40, 5}}) {
        SCOPED_TRACE(c.width);
        open(c.width);
        const QString people = emojiSegmentText(EmojiSegment::people);
        const QRectF first = *grid().cellRect(people, 0);
        const QRectF lastInRow = *grid().cellRect(people, c.columns - 1);
        const QRectF nextRow = *grid().cellRect(people, c.columns);
        EXPECT_EQ(first.width(), c.cell);
        EXPECT_EQ(first.left(), c.padding);
        EXPECT_EQ(lastInRow.top(), first.top()) << "still the first row";
        EXPECT_NEAR(c.width - lastInRow.right(), c.padding, 1.0);
        EXPECT_EQ(nextRow.left(), first.left()) << "the next row";
        EXPECT_EQ(nextRow.top(), first.top() + c.cell + 9);
    }
}

TEST_F(EmojiKeyboardTest, GroupsAndStrip) {
    open();
    ASSERT_TRUE(panel->hasCatalog());
    const QStringList segments{"EmojiSegment.people",          "EmojiSegment.animalsAndNature",
                               "EmojiSegment.foodAndDrink",    "EmojiSegment.activityAndSport",
                               "EmojiSegment.travelAndPlaces", "EmojiSegment.objects",
                               "EmojiSegment.symbols",         "EmojiSegment.flags"};
    EXPECT_EQ(groupKeys(), segments) << "no recent group without recents";
    EXPECT_EQ(panel->strip()->items().size(), 8u);
    EXPECT_FALSE(grid().groups().front().titled);

    // Recorded while the panel is open, so the groups must change without reopening it. The glyph
    // recorded last comes first.
    recents.recordAll({"🍎", "😀"});
    EXPECT_EQ(groupKeys(), QStringList{"recent"} + segments);
    EXPECT_TRUE(grid().groups().front().titled);
    EXPECT_EQ(grid().groups().front().glyphs, (QStringList{"😀", "🍎"}));
    EXPECT_TRUE(panel->strip()->items().front().recent);
}

TEST_F(EmojiKeyboardTest, TheRecentGroupIsTitledInBothLanguages) {
    // The recent group's title takes 24 above its cells; other groups start 8 below their top.
    auto titleInk = [this] {
        // Counts the pixels in rows 4 to 19 of the left half that differ from the page colour. The
        // first cells start at 24, so ink in this band can only be the title.
        const QImage image = grabImage(grid());
        const QColor page = image.pixelColor(1, 1); // the left padding
        int ink = 0;
        for (int y = 4; y < 20; ++y) {
            for (int x = 0; x < image.width() / 2; ++x) {
                ink += image.pixelColor(x, y) != page;
            }
        }
        return ink;
    };
    open();
    EXPECT_EQ(grid().cellRect(emojiSegmentText(EmojiSegment::people), 0)->top(), 8);
    for (const char* language : {"en", "zh"}) {
        SCOPED_TRACE(language);
        currentLanguage().setLocale(UiLocale{QString::fromLatin1(language)});
        recents.recordAll({"😀"});
        EXPECT_EQ(grid().cellRect(QStringLiteral("recent"), 0)->top(), 24);
        // Enough ink to show that a title is drawn, without tying the test to how a font renders
        // it.
        EXPECT_GT(titleInk(), 20);
        EXPECT_EQ(panel->searchField()->input().placeholderText(),
                  QString::fromUtf8(*language == 'e' ? "Search Emoji" : "搜索表情"));
        EXPECT_EQ(l10n().frequentlyUsedEmoji(),
                  QString::fromUtf8(*language == 'e' ? "Frequently used" : "经常使用"));
    }
}

TEST_F(EmojiKeyboardTest, SearchReplacesTheGroupsAndScrollsToTheTop) {
    recents.recordAll({"🍎"});
    open();
    // Scrolled away first, so that the return to 0 when the search starts can be seen.
    grid().position().jumpTo(800);
    QLineEdit& input = panel->searchField()->input();
    input.setFocus();
    EXPECT_TRUE(keyboard.emojiSearchActive()) << "the compact panel grows while searching";
    QTest::keyClicks(&input, QStringLiteral("grinning"));

    EXPECT_TRUE(panel->searching());
    EXPECT_EQ(groupKeys(), QStringList{"search"});
    EXPECT_FALSE(grid().groups().front().titled);
    EXPECT_EQ(grid().groups().front().glyphs.front(), QStringLiteral("😀"));
    EXPECT_TRUE(panel->strip()->isHidden());
    EXPECT_EQ(grid().position().pixels(), 0);

    panel->searchField()->clear();
    EXPECT_FALSE(panel->searching());
    // The recent group and the eight segments are back once the field is empty.
    EXPECT_EQ(groupKeys().size(), 9);
    EXPECT_FALSE(panel->strip()->isHidden());

    currentLanguage().setLocale(UiLocale{QStringLiteral("zh")});
    // The text arrives whole and without key presses, so the search has to follow the field's text
    // and not its keys.
    QInputMethodEvent commit; // typed through the input method
    commit.setCommitString(QStringLiteral("笑"));
    QApplication::sendEvent(&input, &commit);
    EXPECT_TRUE(grid().groups().front().glyphs.contains(QStringLiteral("😀")));
    panel->searchField()->clear();
    // Without a match the search group stays, with no glyphs; the ordinary groups must not come
    // back.
    QTest::keyClicks(&input, QStringLiteral("zz"));
    EXPECT_EQ(groupKeys(), QStringList{"search"});
    EXPECT_TRUE(grid().groups().front().glyphs.isEmpty());
}

TEST_F(EmojiKeyboardTest, ClickingAGlyphChoosesIt) {
    recents.recordAll({"🍎"});
    open();
    click(grid(), cellCentre(QStringLiteral("recent"), 0));
    click(grid(), cellCentre(emojiSegmentText(EmojiSegment::people), 1));
    EXPECT_EQ(chosen, (QStringList{"🍎", "😃"}));

    const QRectF first = *grid().cellRect(emojiSegmentText(EmojiSegment::people), 0);
    // The gaps are about 9 px wide at this width, so 2 px past the cell is still between cells and
    // must choose nothing.
    click(grid(), QPointF(first.right() + 2, first.center().y())); // the gap between cells
    EXPECT_EQ(chosen.size(), 2);
}

TEST_F(EmojiKeyboardTest, StripJumpsToItsGroup) {
    open();
    auto* strip = panel->strip();
    const auto& items = strip->items();
    int flags = -1;
    for (int i = 0; i < int(items.size()); ++i) {
        if (items[size_t(i)].segment == EmojiSegment::flags) {
            flags = i;
        }
    }
    // Stops here if the strip has no flags item, before -1 is used as an index.
    ASSERT_GE(flags, 0);
    click(*strip, strip->itemRect(flags).center());
    runFrames(time, 400ms);
    EXPECT_EQ(panel->selectedSegment(), EmojiSegment::flags);
    const double top = *grid().groupTop(emojiSegmentText(EmojiSegment::flags));
    // The flags group is the last, so its top may lie further down than the grid can scroll; the
    // target is then the end of the range.
    EXPECT_NEAR(grid().position().pixels(), std::min(top, grid().position().maxScrollExtent()),
                0.5);
}

TEST_F(EmojiKeyboardTest, DraggingTheGridDownFromItsTop) {
    struct Case {
        const char* name;
        double dy;
        std::chrono::milliseconds rest;
        bool closes;
    };
    // The limit lies between 112 px and 114.8 px of the 280, with the rest ruling out speed. The
    // fling covers only 40 px, a seventh of the height, so it can close the panel by its speed
    // alone.
    const Case cases[] = {
        {"0.40 of the height springs back", 0.40 * 280, 100ms, false},
        {"0.41 closes", 0.41 * 280, 100ms, true},
        {"a downward fling closes", 40, 0ms, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that closes the panel leaves the keyboard hidden, so it is shown again for the
        // next one.
        keyboard.showEmojiKeyboard();
        open();
        dragGrid(QPointF(180, 60), c.dy, c.rest);
        if (c.rest > 0ms) {
            EXPECT_NEAR(keyboard.dismissal(), c.dy / 280, 1.0 / 280); // whole pixels
        }
        // The decision falls at the release, but emojiShown is read only after the animation has
        // run. By then the dismissal is back to 0 whichever way it went.
        EXPECT_EQ(keyboard.dismissCommitted(), c.closes);
        EXPECT_EQ(grid().position().pixels(), 0) << "the panel took the drag, the grid stayed";
        runFrames(time, 1000ms);
        EXPECT_EQ(keyboard.emojiShown(), !c.closes);
        EXPECT_EQ(keyboard.dismissal(), 0);
        EXPECT_TRUE(chosen.isEmpty()) << "a drag is no click";
    }
}

TEST_F(EmojiKeyboardTest, DraggingFromTheMiddleOfTheGridScrolls) {
    open();
    grid().position().jumpTo(300);
    dragGrid(QPointF(180, 60), 200, 100ms);
    EXPECT_EQ(keyboard.dismissal(), 0);
    // Moving down by 200 from 300 leaves 100. The grid was not at its top, so it takes the drag
    // itself, and the rest before the release keeps it from gliding on.
    EXPECT_EQ(grid().position().pixels(), 100);
    EXPECT_TRUE(keyboard.emojiShown());
}

TEST_F(EmojiKeyboardTest, DraggingTheHeaderUpExpands) {
    open();
    QWidget& input = panel->searchField()->input();
    const QPointF from = QRectF(input.rect()).center();
    // The drag starts on the search input, so the header has to take it over from the text field.
    // Ten steps of 30 px make the 300 checked below.
    press(input, from);
    for (int i = 1; i <= 10; ++i) {
        time.advance(5ms);
        mouse(input, QEvent::MouseMove, from - QPointF(0, 30 * i));
    }
    EXPECT_NEAR(keyboard.expansion(), 300 / keyboard.emojiExpansionDistance(), 1e-6);
    time.advance(100ms);
    release(input, from - QPointF(0, 300));
    // The expansion stood part of the way when the pointer let go; the frames carry it on to
    // exactly 1.
    runFrames(time, 1000ms);
    EXPECT_EQ(keyboard.expansion(), 1);
}

TEST_F(EmojiKeyboardTest, FadesWhileDismissing) {
    open();
    // The cell's centre is in grid coordinates, while the pixel is read from the whole panel, so
    // it is mapped first.
    const QPointF glyph =
        grid().mapTo(panel.get(), cellCentre(emojiSegmentText(EmojiSegment::people), 0));
    const QColor full = pixelAt(*panel, glyph);
    keyboard.setEmojiDismissFraction(0.5);
    const QColor half = pixelAt(*panel, glyph);
    EXPECT_NE(half, full);
    keyboard.setEmojiDismissFraction(0);
    EXPECT_EQ(pixelAt(*panel, glyph), full);
}

} // namespace TOVIK_UNITY_ID
} // namespace
