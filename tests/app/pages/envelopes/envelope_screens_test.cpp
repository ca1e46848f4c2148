#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "app/models/envelopes/envelope_faces.h"
#include "app/pages/envelopes/envelope_form_page.h"
#include "app/pages/envelopes/envelope_results_page.h"
#include "app/pages/envelopes/envelope_sheet_page.h"
#include "app/widgets/buttons.h"
#include "tests/app/pages/envelopes/fake_envelope_session.h"
#include "tests/support/fake_time.h"
#include "vexo/src/navi/x_router.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::FakeEnvelopeSession;
using test::fakeRedPacket;

class EnvelopeTestHome final : public vexo::Screen {
public:
    QWidget* buildPresenter(QWidget* parent) override { return new QWidget(parent); }
};

// Opening the sheet or the results of an envelope whose screen is open already returns to that
// screen (closing what lies over it) instead of stacking a second one.
TEST(EnvelopeScreensTest, PushingAnOpenEnvelopeScreenAgainReturnsToIt) {
    auto session = std::make_shared<FakeEnvelopeSession>();
    const proto::Lottery tea = fakeRedPacket(2, 3);
    proto::Lottery other = tea;
    other.setMessageId(8);
    using Make = std::function<vexo::ScreenPtr(const proto::Lottery&)>;
    const Make sheet = [&](const proto::Lottery& lottery) -> vexo::ScreenPtr {
        return std::make_shared<EnvelopeSheetScreen>(
            session, QStringLiteral("bubble-%1").arg(lottery.messageId()),
            *Envelope::of(lottery, session->now(), 1), QStringLiteral("Bob"), 2,
            [](proto::Lottery) {});
    };
    const Make results = [&](const proto::Lottery& lottery) -> vexo::ScreenPtr {
        return std::make_shared<EnvelopeResultsScreen>(session, lottery);
    };
    const struct {
        const char* name;
        const Make& make;
    } cases[] = {{"sheet", sheet}, {"results", results}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vexo::XRouter router(std::make_shared<EnvelopeTestHome>());
        const vexo::ScreenPtr open = c.make(tea);
        router.push(open);
        const vexo::ScreenPtr over = c.make(other);
        router.push(over);
        ASSERT_EQ(router.stack().length(), 2u) << "another envelope's screen stacks";

        router.push(c.make(tea));
        EXPECT_EQ(router.stack().length(), 1u);
        EXPECT_EQ(router.stack().last(), open) << "the open screen comes back";
        EXPECT_TRUE(over->popped()) << "what lay over it closed";
        EXPECT_EQ(router.activeScreen(), open);
        router.popAll();
    }
}

void runEnvelopeFrames(test::FakeTime& time, std::chrono::milliseconds duration) {
    const auto end = time.monotonic() + std::chrono::microseconds(duration);
    while (time.monotonic() < end) {
        time.frame(10ms);
    }
}

// Send on a form scrolled down: it glides back to its top first (the fold starts from the
// emblem), faster the less it was scrolled, and only then folds into the flying card.
TEST(EnvelopeFormScreenTest, AScrolledFormGlidesBackToItsTopBeforeItFolds) {
    struct Case {
        double offset;
        std::chrono::milliseconds glide;
    };
    for (const Case c : {Case{300, 420ms}, Case{100, 250ms}}) {
        SCOPED_TRACE(c.offset);
        test::FakeTime time;
        auto session = std::make_shared<FakeEnvelopeSession>();
        session->cachedCount = 4;
        auto screen = std::make_shared<EnvelopeFormScreen>(
            session, QStringLiteral("g1"), 9,
            [](std::int64_t) -> QCoro::Task<QString> { co_return QStringLiteral("bubble"); });
        // Goes before the screen: its widgets read the screen's model.
        QWidget window;
        window.resize(800, 500);
        screen->onPush();
        screen->buildPresenter(&window)->setGeometry(window.rect());
        window.show();
        QApplication::processEvents();
        screen->model().setTitle(QStringLiteral("Tea"));
        screen->model().setNumber(QStringLiteral("2"));
        screen->model().setTotal(QStringLiteral("12.50"));
        ASSERT_TRUE(screen->model().valid());
        EnvelopeFormView& form = *screen->view();
        form.setScrollOffset(c.offset);
        ASSERT_DOUBLE_EQ(form.scrollOffset(), c.offset) << "the form is tall enough to scroll";

        screen->model().send();
        runEnvelopeFrames(time, c.glide - 30ms);
        EXPECT_GT(form.scrollOffset(), 0) << "still gliding";
        EXPECT_LT(form.scrollOffset(), c.offset);
        EXPECT_FALSE(screen->flightTime()) << "no fold while the form glides";
        runEnvelopeFrames(time, 60ms);
        EXPECT_EQ(form.scrollOffset(), 0);
        ASSERT_TRUE(screen->flightTime()) << "the fold starts at the top";
        EXPECT_LT(*screen->flightTime(), 60);
        screen->onDetach();
    }
}

// The form as it shows: the header on the envelope's colour, the fields on the sheet's surface
// all the way down (between the fields too, not only under the sheet's rounded top).
TEST(EnvelopeFormScreenTest, TheHeaderStandsOnTheEnvelopesColourAndTheFieldsOnTheSheet) {
    test::FakeTime time;
    auto session = std::make_shared<FakeEnvelopeSession>();
    session->cachedCount = 4;
    auto screen = std::make_shared<EnvelopeFormScreen>(
        session, QStringLiteral("g1"), 9,
        [](std::int64_t) -> QCoro::Task<QString> { co_return QStringLiteral("bubble"); });
    QWidget window;
    window.resize(420, 800);
    screen->onPush();
    screen->buildPresenter(&window)->setGeometry(window.rect());
    window.show();
    QApplication::processEvents();
    EnvelopeFormView& form = *screen->view();
    const QImage shown = form.grab().toImage();
    const QColor face = EnvelopeLooks::current().sealed.face;
    const QColor surface = designColors().palette().surface;
    // Beside the emblem, in the header; at the left edge of the sheet below its corners, beside
    // the title field and further down beside the split.
    EXPECT_EQ(shown.pixelColor(6, 150), face);
    // The close button's glyph in the envelope's title colour, as the big title.
    auto* close = form.findChild<CircleIconButton*>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->iconColor(), EnvelopeLooks::current().sealed.titleText);
    for (const int y : {290, 330, 420, 520}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(shown.pixelColor(4, y), surface);
    }
    screen->onDetach();
}

// With reduced motion no card flies: Send closes the form as soon as the envelope exists, without
// waiting for its bubble.
TEST(EnvelopeFormScreenTest, WithReducedMotionSendClosesOnceTheEnvelopeExists) {
    test::FakeTime time;
    motion().setReducedMotion(true);
    auto session = std::make_shared<FakeEnvelopeSession>();
    session->cachedCount = 4;
    vexo::Promise<QString> bubble; // the bubble never shows while the test looks
    vexo::XRouter router(std::make_shared<EnvelopeTestHome>());
    auto screen = std::make_shared<EnvelopeFormScreen>(
        session, QStringLiteral("g1"), 9,
        [&](std::int64_t) -> QCoro::Task<QString> { co_return co_await bubble.result(); });
    router.push(screen);
    screen->model().setTitle(QStringLiteral("Tea"));
    screen->model().setNumber(QStringLiteral("2"));
    screen->model().setTotal(QStringLiteral("12.50"));
    screen->model().send();
    QApplication::processEvents();
    EXPECT_FALSE(screen->popped()) << "open while the envelope is being made";
    ASSERT_TRUE(session->created);
    session->created->complete(fakeRedPacket(1, 2));
    for (int turn = 0; turn < 4; ++turn) {
        QApplication::processEvents();
    }
    EXPECT_TRUE(screen->popped());
    EXPECT_FALSE(screen->flightTime()) << "no flight";
    motion().setReducedMotion(false);
    router.popAll();
    bubble.complete(QStringLiteral("bubble")); // the wait ends, and nothing is left suspended
    QApplication::processEvents();
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
