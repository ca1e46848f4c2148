// The composer's height follows its strips and its lines over the `sheet` motion, stepped on
// the fake frame ticker.

#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "app/models/composer/composer_text_controller.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/composer/composer_field.h"
#include "tests/app/widgets/kit_test_support.h"

#include <QTest>

#include <functional>
#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;
using namespace std::chrono_literals;

namespace {
namespace TOVIK_UNITY_ID {

// A parent that gives the composer the height it asks for, as the chat screen does.
class ComposerGrowthHost final : public QWidget {
public:
    ComposerGrowthHost() { resize(420, 400); }
    Composer* composer = nullptr;

protected:
    // A changed size hint reaches the parent as a LayoutRequest, and the composer is then placed
    // again with its bottom edge on the host's. A hint of 60 in a host 400 high gives a top of
    // 340. The null check covers events that arrive before SetUp has made the composer.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest && composer) {
            const int h = composer->sizeHint().height();
            composer->setGeometry(0, height() - h, width(), h);
        }
        return QWidget::event(event);
    }
};

// One change to the composer. `change` may act through the controller or through the field, and
// `grows` tells the test which way the height should go and whether it must build the grown state
// first.
struct ComposerGrowthCase {
    const char* name;
    std::function<void(ComposerTextController&, ComposerField&)> change;
    bool grows;
};

// The host owns the composer as its child widget. The controller is declared before the host, so
// it is still alive when the composer is destroyed.
class ComposerGrowthTest : public ::testing::TestWithParam<ComposerGrowthCase> {
protected:
    void SetUp() override {
        designColors().setPalette(Palette::light());
        host.composer = new Composer(controller, Composer::Settings{}, &host);
        // The composer gets its resting place by hand, since the host only places it when a layout
        // request comes in.
        host.composer->setGeometry(0, 400 - host.composer->sizeHint().height(), 420,
                                   host.composer->sizeHint().height());
        showActive(host);
        composer().field().setFocus();
    }
    // The motion settings are shared by all tests, so reduced motion is switched off again even
    // when a test stopped early.
    void TearDown() override { motion().setReducedMotion(false); }

    Composer& composer() { return *host.composer; }
    // Reads the height the composer asks for, which follows the animation directly. The real
    // geometry only catches up when the host handles the layout request.
    int shown() { return composer().sizeHint().height(); }
    // Steps the frames on the fake clock and then delivers the posted layout requests. Without the
    // second step the geometry checks would see the old height.
    void settle(std::chrono::milliseconds duration) {
        runFrames(time, duration);
        QApplication::sendPostedEvents(); // the layout requests
    }

    FakeTime time;
    ComposerTextController controller;
    ComposerGrowthHost host;
};

TEST_P(ComposerGrowthTest, TheHeightMovesOverTheSheetMotionAndStaysAnchoredAtTheBottom) {
    const ComposerGrowthCase& c = GetParam();
    if (!c.grows) {
        // Start from the grown state.
        controller.reply.setValue(MessageReply{1, nullptr, {}});
        // Reply strip, edit strip and a second line are all set up, so that clearing has each of
        // them to take away.
        controller.editing.setValue(QStringLiteral("old"));
        QTest::keyClicks(&composer().field(), QStringLiteral("a"));
        // Shift+Enter breaks the line; Enter alone is the send key.
        QTest::keyClick(&composer().field(), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(&composer().field(), QStringLiteral("b"));
        settle(400ms);
    }
    const int before = shown();
    // Distance from the send button's bottom edge to the composer's. It stays the same only if the
    // extra height is added above the input row.
    const auto sendGap = [this] {
        return composer().height() - composer().sendButton().geometry().bottom();
    };
    const int gapBefore = sendGap();
    c.change(controller, composer().field());
    // The target is fractional while the size hint is in whole pixels, so it is rounded up. The
    // small subtraction absorbs rounding noise: 84.0004 gives 84 and not 85, while 84.3 still
    // gives 85.
    const int target = static_cast<int>(std::ceil(composer().targetHeight() - 0.001));
    ASSERT_NE(target, before) << c.name;
    EXPECT_EQ(shown(), before) << "the change starts at the next frame";

    // At 100 ms the motion must be under way but not done, hence the strict bounds on both sides.
    settle(100ms);
    const int midway = shown();
    if (c.grows) {
        EXPECT_GT(midway, before);
        EXPECT_LT(midway, target);
    } else {
        EXPECT_LT(midway, before);
        EXPECT_GT(midway, target);
    }
    // `QRect::bottom()` is the last row inside the rectangle, so the bottom edge of a host 400
    // high is 399.
    EXPECT_EQ(composer().geometry().bottom(), host.height() - 1);
    EXPECT_EQ(sendGap(), gapBefore) << "the input row stays anchored at the bottom";

    // This makes 300 ms since the change, by which time the motion must have ended.
    settle(200ms);
    EXPECT_EQ(shown(), target);
    EXPECT_FALSE(composer().isResizing());
}

INSTANTIATE_TEST_SUITE_P(
    Composer, ComposerGrowthTest,
    ::testing::Values(ComposerGrowthCase{"a line break",
                                         [](ComposerTextController&, ComposerField& field) {
                                             QTest::keyClicks(&field, QStringLiteral("one"));
                                             QTest::keyClick(&field, Qt::Key_Return,
                                                             Qt::ShiftModifier);
                                             QTest::keyClicks(&field, QStringLiteral("two"));
                                         },
                                         true},
                      ComposerGrowthCase{"the reply strip",
                                         [](ComposerTextController& text, ComposerField&) {
                                             text.reply.setValue(MessageReply{7, nullptr, {}});
                                         },
                                         true},
                      ComposerGrowthCase{"the edit strip",
                                         [](ComposerTextController& text, ComposerField&) {
                                             text.editing.setValue(QStringLiteral("before"));
                                         },
                                         true},
                      ComposerGrowthCase{
                          "a send clearing the strips and lines",
                          [](ComposerTextController& text, ComposerField&) { text.clear(); },
                          false}),
    [](const ::testing::TestParamInfo<ComposerGrowthCase>& info) {
        // The cases are named by index because their own names contain spaces, which GoogleTest
        // doesn't accept in test names. The readable name is printed when the target check fails.
        return std::to_string(info.index);
    });

// A plain test on the parameterised fixture: it runs once, has no parameter and must not call
// `GetParam()`.
TEST_F(ComposerGrowthTest, FiveLinesAtMostAndAtOnceUnderReducedMotion) {
    const int oneLine = shown();
    // Four lines with a break after each, and "fifth" on the last one, make exactly five lines.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClicks(&composer().field(), QStringLiteral("line"));
        QTest::keyClick(&composer().field(), Qt::Key_Return, Qt::ShiftModifier);
    }
    QTest::keyClicks(&composer().field(), QStringLiteral("fifth"));
    settle(400ms);
    const int fiveLines = shown();
    EXPECT_GT(fiveLines, oneLine);
    QTest::keyClick(&composer().field(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&composer().field(), QStringLiteral("sixth"));
    settle(400ms);
    EXPECT_EQ(shown(), fiveLines) << "the field scrolls past five lines";

    // No frame is stepped after the clear, so the height has to be back at one line as soon as the
    // call returns.
    motion().setReducedMotion(true);
    controller.clear();
    EXPECT_EQ(shown(), oneLine) << "no motion: the height jumps";
}

} // namespace TOVIK_UNITY_ID
} // namespace
