// The emoji panel in the running program follows a vertical mouse drag on the composer while it
// is up: dragged up it expands, dragged down far enough it closes, a short pull springs back;
// without the panel the composer's drags are the composer's own.

#include "app/models/keyboard.h"
#include "app/pages/chat/chat_composer_controller.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/emoji/emoji_keyboard.h"
#include "tests/app/shell/chat_launch_fixture.h"
#include "tests/app/shell/look_pictures.h"
#include "tests/app/shell/window_drag.h"

#include <QTest>

#include <gtest/gtest.h>
#include <optional>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::waitUntil;

class ChatEmojiDragLaunchTest : public test::ChatLaunchTest {
protected:
    void TearDown() override {
        mouse.reset();
        if (time) {
            closeApp(&*time); // the program ends while the test's time still runs
            time.reset();
        }
        ChatLaunchTest::TearDown();
    }

    QWidget& window() { return *_root; }

    std::optional<test::FakeTime> time;
    std::optional<test::WindowDrag> mouse;
};

TEST_F(ChatEmojiDragLaunchTest, ADragOnTheComposerExpandsOrClosesThePanel) {
    launchAliceBesideBob({420, 800});
    ChatView* view = openFromList(direct);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitUntil([&] { return view->mapTo(&window(), QPoint()) == QPoint(); }, 10s))
        << "the chat has slid in";
    Composer& composer = view->composer();
    ASSERT_NE(composer.emojiButton(), nullptr);
    Keyboard& keyboard = app().keyboard();
    time.emplace();
    mouse.emplace(window(), *time);
    const auto onField = [&] {
        QWidget& field = composer.field();
        return field.mapTo(&window(), field.rect().center());
    };
    // The panel up at its compact height, as the emoji button opens it.
    const auto openPanel = [&] {
        if (keyboard.emojiShown()) {
            test::click(*composer.emojiButton());
            test::runFrames(*time, 600ms);
        }
        test::click(*composer.emojiButton());
        test::runFrames(*time, 600ms);
        ASSERT_TRUE(keyboard.emojiShown());
        ASSERT_NE(view->composing().emojiPanel(), nullptr);
        ASSERT_EQ(keyboard.expansion(), 0);
        ASSERT_EQ(keyboard.dismissal(), 0);
    };

    ASSERT_NO_FATAL_FAILURE(openPanel());
    const double compact = keyboard.emojiCompactHeight();
    const double distance = keyboard.emojiExpansionDistance();
    ASSERT_GT(compact, 0);
    ASSERT_GT(distance, 0);

    // High in the stream, above the few messages of the chat: the stream sits at its newest end.
    const auto onStream = [&] {
        QWidget& stream = *view->stream();
        return stream.mapTo(&window(), QPoint(stream.width() / 2, 120));
    };

    struct Case {
        const char* what;
        bool stream;
        double dy;
        // While the pointer holds, and after it let go.
        double heldExpansion;
        double heldDismissal;
        bool shownAfter;
        double expansionAfter;
    };
    const Case cases[] = {
        {"composer, up by most of the distance: it expands", false, -0.7 * distance, 0.7, 0, true,
         1},
        {"composer, up by a little: it springs back", false, -0.2 * distance, 0.2, 0, true, 0},
        {"composer, down by most of its height: it closes", false, 0.6 * compact, 0, 0.6, false, 0},
        {"composer, down by a little: it springs back", false, 0.2 * compact, 0, 0.2, true, 0},
        {"stream at its end, up by most of the distance: it expands", true, -0.7 * distance, 0.7, 0,
         true, 1},
        {"stream at its end, down by most of its height: it closes", true, 0.6 * compact, 0, 0.6,
         false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(openPanel());
        ASSERT_TRUE(mouse->press(c.stream ? onStream() : onField()));
        mouse->moveBy(c.dy);
        EXPECT_NEAR(keyboard.expansion(), c.heldExpansion, 0.02);
        EXPECT_NEAR(keyboard.dismissal(), c.heldDismissal, 0.02);
        mouse->releaseStill();
        EXPECT_EQ(keyboard.emojiShown(), c.shownAfter);
        if (c.shownAfter) {
            EXPECT_NEAR(keyboard.expansion(), c.expansionAfter, 1e-6);
            EXPECT_EQ(keyboard.dismissal(), 0);
            // The composer stands on the panel, expanded or not.
            ASSERT_NE(view->composing().emojiPanel(), nullptr);
            EXPECT_EQ(view->composerArea().bottom() + 1,
                      view->composing().emojiPanel()->geometry().top());
        }
    }

    // Without the panel, a drag on the composer neither opens nor moves one.
    if (keyboard.emojiShown()) {
        test::click(*composer.emojiButton());
        test::runFrames(*time, 600ms);
    }
    ASSERT_FALSE(keyboard.emojiShown());
    ASSERT_TRUE(mouse->drag(onField(), -200));
    EXPECT_FALSE(keyboard.emojiShown());
    EXPECT_EQ(keyboard.expansion(), 0);
    EXPECT_FALSE(view->composing().panelDrag().tracking());

    // Pictures of the panel expanded by a drag on the composer.
    ASSERT_NO_FATAL_FAILURE(openPanel());
    ASSERT_TRUE(mouse->drag(onField(), -0.7 * distance));
    ASSERT_EQ(keyboard.expansion(), 1);
    test::saveLookPictures(window(), QStringLiteral("chat-emoji-panel-dragged-up"),
                           test::settlingOn(*time));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
