/*
 * Checks the connection title with its retry countdown, and the connection dot, against fake time
 * and a fake session. Title tests hand LinkState values to setState and read back the lines, the
 * tap and the timer. Dot tests change the emitters in the graph of FakeSession and then read the
 * state and colour that the dot shows. Clock and frames are moved by the test through FakeTime,
 * which is declared before the widgets and so outlives them.
 */
#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "app/shell/window_title.h"
#include "app/widgets/connection_dot.h"
#include "app/widgets/connection_status.h"
#include "tests/app/ui_switches.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>
#include <memory>

using namespace tovik;
using namespace tovik::test;
using namespace std::chrono_literals;

namespace {
namespace TOVIK_UNITY_ID {

// Part seconds are cut, not rounded: 4600 ms gives 4 and 999 ms gives 0. A time already past
// counts as 0, so -5000 ms must not come out as -5.
TEST(SecondsUntilRetry, RoundsTowardsZeroAndNeverGoesNegative) {
    const QDateTime now = FakeTime::defaultStart();
    const struct {
        int aheadMs;
        int seconds;
    } cases[] = {{4600, 4}, {4000, 4}, {999, 0}, {1000, 1}, {0, 0}, {-400, 0}, {-5000, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(secondsUntilRetry(now.addMSecs(c.aheadMs), now), c.seconds) << c.aheadMs;
    }
}

TEST(ConnectionStatusTitle, LinesAndTapByPhaseInBothLanguages) {
    FakeTime time;
    // The fake clock does not move between this line and setState, so the text can be expected to
    // say exactly 8 seconds.
    const QDateTime retry = time.now().addSecs(8);
    struct Case {
        const char* language;
        LinkState state;
        const char16_t* first;
        std::optional<const char16_t*> second;
        bool tappable;
    };
    // A connected title reads the same as a connecting one and cannot be tapped. Only the
    // reconnecting case has a second line, and only the reconnecting and disconnected cases take a
    // tap.
    const Case cases[] = {
        {"en", LinkState::reconnecting(2, retry), u"Reconnecting…", u"Attempt 2 · retrying in 8s",
         true},
        {"zh", LinkState::reconnecting(2, retry), u"正在重新连接…", u"第 2 次尝试 · 8 秒后重试",
         true},
        {"en", LinkState::connecting(), u"Connecting…", std::nullopt, false},
        {"zh", LinkState::connecting(), u"连接中…", std::nullopt, false},
        {"en", LinkState::connected(), u"Connecting…", std::nullopt, false},
        {"en", LinkState::disconnected(), u"Offline", std::nullopt, true},
        {"zh", LinkState::disconnected(), u"已离线", std::nullopt, true},
    };
    for (const auto& c : cases) {
        // The language is set before the title is built, and each case has its own title and
        // counter, so taps do not add up across cases.
        LanguageScope language(c.language);
        ConnectionStatusTitle title;
        int reconnects = 0;
        title.setOnReconnect([&] { ++reconnects; });
        title.setState(c.state);
        const std::string label =
            c.language + (" " + std::to_string(static_cast<int>(c.state.phase)));
        EXPECT_EQ(title.firstLine(), QString::fromUtf16(c.first)) << label;
        ASSERT_EQ(title.secondLine().has_value(), c.second.has_value()) << label;
        if (c.second) {
            EXPECT_EQ(*title.secondLine(), QString::fromUtf16(*c.second)) << label;
        }
        EXPECT_EQ(title.isTappable(), c.tappable) << label;
        // Called in the phases without a tap too, where it must leave the counter at 0.
        title.activate();
        EXPECT_EQ(reconnects, c.tappable ? 1 : 0) << label;
    }
}

TEST(ConnectionStatusTitle, CountsDownOncePerSecondAndStopsAtZero) {
    FakeTime time;
    ConnectionStatusTitle title;
    // The 4600 ms left show as 4. Each advance takes a second off: 3600, 2600, 1600 and 600 ms
    // give 3, 2, 1 and 0, and the last two steps, now past the retry time, stay at 0.
    title.setState(LinkState::reconnecting(3, time.now().addMSecs(4600)));
    EXPECT_TRUE(title.isCountdownRunning());
    // The accessible name joins the two lines with a line break, so section 1 is the second line.
    auto shown = [&] { return title.accessibleName().section(QLatin1Char('\n'), 1); };
    EXPECT_EQ(shown(), QStringLiteral("Attempt 3 · retrying in 4s"));
    for (int expected : {3, 2, 1, 0, 0, 0}) {
        time.advance(1s);
        EXPECT_EQ(shown(), QStringLiteral("Attempt 3 · retrying in %1s").arg(expected));
    }

    title.setState(LinkState::connected());
    EXPECT_FALSE(title.isCountdownRunning());
    EXPECT_EQ(title.accessibleName(), QStringLiteral("Connecting…"));
}

TEST(ConnectionStatusTitle, ReconnectingWithoutARetryTimeRunsNoTimer) {
    FakeTime time;
    ConnectionStatusTitle title;
    // Built field by field to leave the retry time empty. The attempt number alone must bring up
    // neither a second line nor a timer.
    title.setState(LinkState{LinkPhase::reconnecting, 1, std::nullopt});
    EXPECT_EQ(title.firstLine(), QStringLiteral("Reconnecting…"));
    EXPECT_FALSE(title.secondLine().has_value());
    EXPECT_FALSE(title.isCountdownRunning());
    EXPECT_EQ(time.pendingTimerCount(), 0);
}

TEST(ConnectionStatusTitle, IsAtLeastATapTargetTallWithPadding) {
    FakeTime time;
    ConnectionStatusTitle title;
    title.setState(LinkState::disconnected());
    const QSize hint = title.sizeHint();
    EXPECT_GE(hint.height(), 48);
    TextBlock offline(QStringLiteral("Offline"), designText().headline);
    // The expected width is the natural width of the text in the headline style plus 38, rounded
    // up, with one pixel of slack.
    EXPECT_NEAR(hint.width(), std::ceil(offline.maxIntrinsicWidth() + 16 + 6 + 16), 1.0);
}

// A session whose account graph the test can replace.
class FakeSession final : public ConnectionStatusSource {
public:
    // All that is replaced together: a new graph starts disconnected, with no requests and no
    // handshake.
    struct Graph {
        vexo::ValueEmitter<LinkState> state{LinkState::disconnected()};
        vexo::ValueEmitter<int> inFlight{0};
        bool handshakeDone = false;
    };

    FakeSession() : graph(std::make_unique<Graph>()) {}

    // This emitter lives outside the graph, so its listeners survive replaceGraph and can be told
    // of the change.
    vexo::Emitter& session() override { return sessionChanges; }
    vexo::ValueEmitter<LinkState>& connectionState() override { return graph->state; }
    vexo::ValueEmitter<int>& inFlight() override { return graph->inFlight; }
    bool handshakeDone() const override { return graph->handshakeDone; }
    void reconnectNow() override { ++reconnects; }

    // The old graph and its emitters are gone before listeners hear of it. A listener must fetch
    // the emitters again through the accessors and must not touch references it took earlier.
    void replaceGraph() {
        graph = std::make_unique<Graph>();
        sessionChanges.notifyListeners();
    }

    vexo::PublicEmitter sessionChanges;
    std::unique_ptr<Graph> graph;
    int reconnects = 0;
};

// The phase decides first: disconnected wins even with a handshake and 3 requests. When connected,
// a missing handshake gives live whatever the request count; only after the handshake does the
// count choose between sending and ready.
TEST(ConnectionDot, StateFollowsPhaseHandshakeAndRequests) {
    const struct {
        LinkState state;
        bool handshake;
        int inFlight;
        DotState dot;
    } cases[] = {
        {LinkState::disconnected(), true, 3, DotState::disconnected},
        {LinkState::connecting(), false, 0, DotState::connecting},
        {LinkState::reconnecting(1, QDateTime()), true, 0, DotState::connecting},
        {LinkState::connected(), false, 2, DotState::live},
        {LinkState::connected(), true, 1, DotState::sending},
        {LinkState::connected(), true, 0, DotState::ready},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dotStateFor(c.state, c.handshake, c.inFlight), c.dot)
            << std::to_string(static_cast<int>(c.state.phase)) << " " << c.handshake << " "
            << c.inFlight;
    }
}

class ConnectionDotTest : public ::testing::Test {
protected:
    // Palette and reduced motion are shared by the whole process, so they are set before each
    // test, and motion is put back afterwards.
    void SetUp() override {
        designColors().setPalette(Palette::light());
        motion().setReducedMotion(false);
    }
    void TearDown() override { motion().setReducedMotion(false); }

    FakeTime time;
    FakeSession session;
};

TEST_F(ConnectionDotTest, PurpleWhileARequestIsInFlightThenGreenAfterAFade) {
    ConnectionDot dot(session);
    // A plain flag that notifies nobody, so it is set before the emitters whose changes make the
    // dot look again.
    session.graph->handshakeDone = true;
    session.graph->state.setValue(LinkState::connected());
    session.graph->inFlight.setValue(1);
    // Lets the fade end, so that the colour can be compared exactly; the pixel check then covers
    // the painting itself.
    runFrames(time, 200ms);
    EXPECT_EQ(dot.dotState(), DotState::sending);
    EXPECT_EQ(dot.displayedColor(), designColors().palette().dotSending);
    EXPECT_EQ(pixelAt(dot, {2, 2}).rgb(), designColors().palette().dotSending.rgb());

    session.graph->inFlight.setValue(0);
    // One frame inside the fade: the colour must have left the old value without having reached
    // the new one.
    time.frame(80ms);
    const QColor midway = dot.displayedColor();
    EXPECT_NE(midway, designColors().palette().dotSending);
    EXPECT_NE(midway, designColors().palette().dotReady);
    runFrames(time, 200ms);
    EXPECT_EQ(dot.displayedColor(), designColors().palette().dotReady);
}

TEST_F(ConnectionDotTest, ChangesAtOnceUnderReducedMotion) {
    motion().setReducedMotion(true);
    ConnectionDot dot(session);
    session.graph->state.setValue(LinkState::connecting());
    // No frame has run since the change, so a colour that still faded would fail here.
    EXPECT_EQ(dot.displayedColor(), designColors().palette().dotConnecting);
}

TEST_F(ConnectionDotTest, FollowsTheNewGraphAfterALogout) {
    motion().setReducedMotion(true);
    ConnectionDot dot(session);
    session.graph->state.setValue(LinkState::connected());
    EXPECT_EQ(dot.dotState(), DotState::live);

    session.replaceGraph();
    // Nothing was set on the new graph. The dot must read its starting state on the session notice
    // alone, and then hear the new emitter below.
    EXPECT_EQ(dot.dotState(), DotState::disconnected);
    session.graph->state.setValue(LinkState::connecting());
    EXPECT_EQ(dot.dotState(), DotState::connecting);
}

} // namespace TOVIK_UNITY_ID
} // namespace
