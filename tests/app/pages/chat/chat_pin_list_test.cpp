// The list of pinned messages: as tall as its rows up to four fifths of the window, scrolling
// beyond that, so every pin up to the hundredth can be reached and chosen.

#include "app/pages/chat/chat_pin_list.h"
#include "app/widgets/page_scroll_body.h"
#include "tests/app/widgets/kit_test_support.h"

#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;

namespace {
namespace TOVIK_UNITY_ID {

// Opens the pin list over generated pins and measures its rows against the content widget.
// numberedPins starts its ids at 1000, so a row's index cannot be mistaken for the message id.
// open() feeds the screen through the two callbacks of a Source, and a click on a row comes back
// through the third callback into `chosen`.
std::vector<ChatPinnedMessage> numberedPins(int count) {
    std::vector<ChatPinnedMessage> pins;
    for (int i = 0; i < count; ++i) {
        Message message;
        message.id = 1000 + i;
        message.content =
            MessageContent{Rich(QStringLiteral("pinned note %1").arg(i), {}, QList<UrlMatch>{}),
                           std::nullopt, std::nullopt};
        pins.push_back(ChatPinnedMessage{1000 + i, std::move(message)});
    }
    return pins;
}

class ChatPinListTest : public ::testing::Test {
protected:
    void open(int pins, QSize windowSize) {
        window.resize(windowSize);
        PinListScreen::Source source;
        // The number is captured by value because the screen keeps asking after open() has
        // returned.
        source.live = [pins] { return numberedPins(pins); };
        source.count = [pins] { return pins; };
        screen = std::make_shared<PinListScreen>(
            std::move(source), [this](std::int64_t messageId) { chosen = messageId; });
        QWidget* presenter = screen->buildPresenter(&window);
        presenter->setGeometry(window.rect());
        showActive(window);
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
        }
    }
    void settle() {
        // Runs until no animation asks for frames, with a limit so an endless one cannot hang the
        // test.
        for (int i = 0; i < 400 && time.wantsFrames(); ++i) {
            time.frame();
        }
    }
    QWidget& content() const { return *screen->content(); }
    // A row cut off at either edge does not count as shown.
    bool showsWhole(std::size_t row) const {
        const QRectF shown = screen->rowRect(row);
        return shown.top() >= 0 && shown.bottom() <= content().height();
    }

    FakeTime time;
    QWidget window;
    std::shared_ptr<PinListScreen> screen;
    std::optional<std::int64_t> chosen;
};

TEST_F(ChatPinListTest, AShortListTakesTheHeightItNeeds) {
    open(2, {900, 700});
    // Four fifths of 700 is 560, so two pins must stay below 460, clearly short of the limit.
    EXPECT_LT(content().height(), 0.8 * 700 - 100);
    EXPECT_TRUE(showsWhole(0));
    EXPECT_TRUE(showsWhole(1));
    EXPECT_DOUBLE_EQ(content().findChild<PageScrollBody*>()->maxOffset(), 0);
    EXPECT_EQ(screen->counterText(), QStringLiteral("2 / 100"));
}

TEST_F(ChatPinListTest, ALongListStopsAtFourFifthsOfTheWindowAndScrollsToItsLastPin) {
    open(100, {900, 700});
    EXPECT_LE(content().height(), 0.8 * 700);
    // Together with the check above, this puts the height between 558 and 560.
    EXPECT_GT(content().height(), 0.8 * 700 - 2);
    EXPECT_TRUE(showsWhole(0));
    EXPECT_FALSE(showsWhole(99));

    // The rows scroll under the header, which stays put with its close button.
    PageScrollBody& body = *content().findChild<PageScrollBody*>();
    EXPECT_GT(body.y(), 40);
    key(body, Qt::Key_End);
    settle();
    EXPECT_DOUBLE_EQ(body.offset(), body.maxOffset());
    ASSERT_TRUE(showsWhole(99));
    // Both values are in the content's coordinates, so a smaller top would mean the header covers
    // part of the row.
    EXPECT_GE(screen->rowRect(99).top(), body.y()) << "not under the header";

    clickIn(content(), screen->rowRect(99).center().toPoint());
    // Row 99 carries id 1000 + 99.
    EXPECT_EQ(chosen, 1099);
    EXPECT_TRUE(screen->popped());
}

} // namespace TOVIK_UNITY_ID
} // namespace
