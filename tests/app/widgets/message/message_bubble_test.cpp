/*
 * Checks how a message bubble turns mouse events into actions and how it measures and paints
 * itself. The fixture shows a bubble in a view and records the callbacks that fire, while a fake
 * clock stands in for real time, so the 500 ms long press can be tested to the millisecond. Tests
 * of layout and colour mostly build a bubble directly and never show it. The last test replaces
 * the recording callbacks with those of a real link launcher whose environment is faked.
 */
#include "app/core/design/design_colors.h"
#include "app/widgets/link_launcher.h"
#include "app/widgets/message/message_bubble.h"
#include "app/widgets/message/message_link_actions.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/app/widgets/message/message_samples.h"

#include <QMouseEvent>

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::kSampleOwnUid;
using test::kSamplePeerUid;

const QString kLinkText = QStringLiteral("Read the guide at example.com/start today");
// The range counts characters and excludes its end: "Read the guide at " is 18 long and
// "example.com/start" is 17, so the link covers 18 up to 35. The shown text lacks the scheme that
// the address has.
const UrlMatch kLink{18, 35, QStringLiteral("https://example.com/start")};

// Sends one event straight to the widget, and the handlers have run by the time it returns. On a
// release, Qt's set of held buttons no longer includes the one let go, hence the empty set. The
// global position must be right as well, because menus and long presses are checked against it.
void sendMouse(QWidget& widget, QEvent::Type type, Qt::MouseButton button, QPointF at) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease
                                         ? Qt::MouseButtons(Qt::NoButton)
                                         : Qt::MouseButtons(button);
    QMouseEvent event(type, at, widget.mapTo(widget.window(), at), widget.mapToGlobal(at), button,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Every callback appends to its own list, so a test can show both that the right action fired and
// that the others stayed silent.
class MessageBubbleTest : public ::testing::Test {
protected:
    // An incoming bubble with one link, shown in a 420-wide view.
    void show(Message message, std::optional<std::int64_t> ownUid = std::nullopt) {
        MessageBubble::Actions actions;
        actions.openLink = [this](const QString& text, const QString& url) {
            opened.push_back(text + QStringLiteral(" -> ") + url);
        };
        actions.linkMenu = [this](const QString& url, QPoint at) {
            menus.push_back(url);
            menuAt = at;
        };
        actions.replyTap = [this](std::int64_t id) { replies.push_back(id); };
        auto bubble = std::make_unique<MessageBubble>(
            std::move(message),
            MessageBubble::Options{.ownUid = ownUid.value_or(kSampleOwnUid),
                                   .textMaxWidth = 320,
                                   .mediaMaxWidth = 300},
            std::move(actions));
        // A second call to show() replaces the view, but the lists keep their entries; a test that
        // calls it in a loop has to clear what it checks.
        view = std::make_unique<MessageBubbleView>(std::move(bubble));
        view->onLongPress = [this](QPoint at) { longPresses.push_back(at); };
        view->onSecondaryClick = [this](QPoint at) { secondaryClicks.push_back(at); };
        // The height follows from the width, because the text wraps, so it is asked for at the
        // same 420 that is then set.
        view->resize(420, view->heightForWidth(420));
        test::showActive(*view);
    }

    // The middle of the link's text, in the view.
    QPointF linkPoint() {
        MessageBubble& bubble = view->bubble();
        // The box is relative to the text, the text to the bubble and the bubble to the view;
        // adding both offsets gives a point in the view. It needs show() to have run.
        const auto boxes = bubble.text()->boxesOf({kLink.start, kLink.end});
        EXPECT_FALSE(boxes.empty());
        return boxes.front().center() + bubble.layout().text->topLeft() +
               view->bubbleRect().topLeft();
    }

    // Declared before the view and so destroyed after it: the view's long-press timing runs on
    // this clock.
    test::FakeTime time;
    std::unique_ptr<MessageBubbleView> view;
    std::vector<QString> opened;
    std::vector<QString> menus;
    QPoint menuAt;
    std::vector<std::int64_t> replies;
    std::vector<QPoint> longPresses;
    std::vector<QPoint> secondaryClicks;
};

TEST_F(MessageBubbleTest, ClickOnALinkOpensItThroughTheAction) {
    show(test::sampleMessage(kSamplePeerUid, kLinkText, {kLink}));
    const QPointF at = linkPoint();
    sendMouse(*view, QEvent::MouseButtonPress, Qt::LeftButton, at);
    // Well below the 500 ms of a long press, so the release still counts as a click.
    time.advance(200ms);
    sendMouse(*view, QEvent::MouseButtonRelease, Qt::LeftButton, at);
    // The callback gets the link's characters as shown and, apart from them, the address with its
    // scheme.
    EXPECT_EQ(opened, std::vector<QString>{
                          QStringLiteral("example.com/start -> https://example.com/start")});
    EXPECT_TRUE(menus.empty());
    EXPECT_TRUE(longPresses.empty());
}

TEST_F(MessageBubbleTest, LongPressOnALinkOpensItsMenuAndTheReleaseDoesNotOpenIt) {
    show(test::sampleMessage(kSamplePeerUid, kLinkText, {kLink}));
    const QPointF at = linkPoint();
    sendMouse(*view, QEvent::MouseButtonPress, Qt::LeftButton, at);
    // 499 ms must do nothing and the next one must open the menu, which pins the limit at exactly
    // 500 ms without waiting for the release.
    time.advance(499ms);
    EXPECT_TRUE(menus.empty());
    time.advance(1ms);
    EXPECT_EQ(menus, std::vector<QString>{kLink.url});
    EXPECT_EQ(menuAt, view->mapToGlobal(at).toPoint());
    sendMouse(*view, QEvent::MouseButtonRelease, Qt::LeftButton, at);
    EXPECT_TRUE(opened.empty());
    // The message's own long press does not also fire.
    time.advance(1s);
    EXPECT_TRUE(longPresses.empty());
}

TEST_F(MessageBubbleTest, SecondaryClickOnALinkOpensItsMenuWhereItHappened) {
    show(test::sampleMessage(kSamplePeerUid, kLinkText, {kLink}));
    // Moved off the centre of the link, so the check below can tell a menu placed at the pointer
    // from one placed at the link.
    const QPointF at = linkPoint() + QPointF(3, 1);
    sendMouse(*view, QEvent::MouseButtonPress, Qt::RightButton, at);
    sendMouse(*view, QEvent::MouseButtonRelease, Qt::RightButton, at);
    EXPECT_EQ(menus, std::vector<QString>{kLink.url});
    EXPECT_EQ(menuAt, view->mapToGlobal(at).toPoint());
    EXPECT_TRUE(opened.empty());
    // The link takes the click for itself: the message's own menu must not open as well.
    EXPECT_TRUE(secondaryClicks.empty());
}

TEST_F(MessageBubbleTest, APressThatSlidesOutOfTheBubbleIsNoLongPress) {
    show(test::sampleMessage(kSamplePeerUid, QStringLiteral("Hold me for a menu")));
    const QRectF bubble = view->bubbleRect();
    const QPointF inside = bubble.topLeft() + QPointF(6, 6);
    sendMouse(*view, QEvent::MouseButtonPress, Qt::LeftButton, inside);
    time.advance(300ms);
    // Two pixels left of the bubble's edge ends the press. The button is then held for 700 ms in
    // all, past the limit, and still nothing fires.
    sendMouse(*view, QEvent::MouseMove, Qt::LeftButton, bubble.topLeft() + QPointF(-2, 6));
    time.advance(400ms);
    sendMouse(*view, QEvent::MouseButtonRelease, Qt::LeftButton, bubble.topLeft());
    EXPECT_TRUE(longPresses.empty());

    // Staying inside (and within the slop) for 500 ms is a long press.
    sendMouse(*view, QEvent::MouseButtonPress, Qt::LeftButton, inside);
    time.advance(300ms);
    sendMouse(*view, QEvent::MouseMove, Qt::LeftButton, inside + QPointF(4, 2));
    time.advance(200ms);
    // 300 + 200 ms reaches the limit in spite of the small move, and the position reported is
    // where the press began, not where the pointer ended up.
    EXPECT_EQ(longPresses, std::vector<QPoint>{view->mapToGlobal(inside).toPoint()});
    sendMouse(*view, QEvent::MouseButtonRelease, Qt::LeftButton, inside);
    EXPECT_TRUE(secondaryClicks.empty());
}

TEST_F(MessageBubbleTest, SecondaryClickOnTheBodyAsksForTheMessageMenu) {
    show(test::sampleMessage(kSamplePeerUid, QStringLiteral("Right-click me")));
    const QPointF at = view->bubbleRect().center();
    sendMouse(*view, QEvent::MouseButtonPress, Qt::RightButton, at);
    sendMouse(*view, QEvent::MouseButtonRelease, Qt::RightButton, at);
    // Press and release together give one entry, so the menu is asked for once per click.
    EXPECT_EQ(secondaryClicks, std::vector<QPoint>{view->mapToGlobal(at).toPoint()});
}

TEST_F(MessageBubbleTest, ReplyPillScrollsToTheQuotedMessageOnlyWithAnId) {
    for (const std::optional<std::int64_t> id :
         {std::optional<std::int64_t>(42), std::optional<std::int64_t>()}) {
        // The fixture's lists outlive each round; without this the 42 from the first round would
        // still be there when the round without an id expects none.
        replies.clear();
        Message message = test::sampleMessage(kSampleOwnUid, QStringLiteral("Sure, see you"));
        message.reply = test::sampleReply(id, QStringLiteral("Lunch at noon?"));
        show(std::move(message));
        // The pill's rectangle is relative to the bubble, so the bubble's corner is added to reach
        // view coordinates.
        const QPointF at = view->bubble().layout().reply->center() + view->bubbleRect().topLeft();
        test::click(*view, at);
        EXPECT_EQ(replies, id ? std::vector<std::int64_t>{*id} : std::vector<std::int64_t>{});
    }
}

TEST_F(MessageBubbleTest, PeerTextIsShownLiterally) {
    // Holds both a tag and an entity: text that was treated as rich text would lose the one and
    // turn the other into "&".
    show(test::sampleMessage(kSamplePeerUid, QStringLiteral("<b>x</b> &amp;")));
    EXPECT_EQ(view->bubble().text()->displayText(), QStringLiteral("<b>x</b> &amp;"));
}

TEST_F(MessageBubbleTest, BotTextIsMonospacedAndMeasuredSo) {
    Message message = test::sampleMessage(kSamplePeerUid, QStringLiteral("build #42 passed"));
    message.sender = test::sampleMember(kSamplePeerUid, QStringLiteral("CI"), {.isBot = true});
    MessageBubble bot(std::move(message), {.ownUid = kSampleOwnUid, .textSize = 17});
    EXPECT_EQ(bot.text()->style(), designText().messageMono(17));
    MessageBubble person(test::sampleMessage(kSamplePeerUid, QStringLiteral("build #42 passed")),
                         {.ownUid = kSampleOwnUid, .textSize = 17});
    EXPECT_EQ(person.text()->style(), designText().message(17));
    // Same words at the same size, so the widths can differ only through the font. This shows that
    // the bot's style is used in measuring and not just reported.
    EXPECT_NE(bot.measure(400).width(), person.measure(400).width());
}

TEST_F(MessageBubbleTest, OneLineOwnTextCarriesTheStampOnItsLine) {
    MessageBubble bubble(test::sampleMessage(kSampleOwnUid, QStringLiteral("Hi")),
                         {.ownUid = kSampleOwnUid, .textMaxWidth = 320});
    const QSizeF size = bubble.measure(400);
    // One line of text plus 24 leaves no room for a stamp on a line of its own.
    EXPECT_DOUBLE_EQ(size.height(), bubble.text()->lineHeight() + 24);
    EXPECT_EQ(bubble.layout().border, 0);
    // Measuring again at the same width keeps the layout.
    const MessageTextLayout* text = bubble.text();
    EXPECT_EQ(bubble.measure(400), size);
    // The same address shows that the text layout was kept and not built again, which matters
    // because measuring can be repeated often at one width.
    EXPECT_EQ(bubble.text(), text);
}

TEST_F(MessageBubbleTest, FlyingOwnBubbleBlendsFromIncomingColours) {
    // The palette is shared by the whole process, so the test sets it before comparing with the
    // light colours.
    designColors().setPalette(Palette::light());
    MessageBubble bubble(test::sampleMessage(kSampleOwnUid, QStringLiteral("On my way")),
                         {.ownUid = kSampleOwnUid});
    EXPECT_EQ(bubble.foreground(), BubbleForeground::own());
    EXPECT_EQ(bubble.fillColor(), Palette::light().brand);
    EXPECT_DOUBLE_EQ(bubble.stampOpacity(), 1);

    // At 0.4 the bubble still has the colours of an incoming message. The stamp comes later than
    // that: it is invisible at 0.7, partly visible at 0.85 and full at rest.
    bubble.setFlyProgress(0.4);
    EXPECT_EQ(bubble.foreground(), BubbleForeground::incoming());
    EXPECT_EQ(bubble.fillColor(), designColors().bubbleAppearing());
    bubble.setFlyProgress(0.7);
    EXPECT_DOUBLE_EQ(bubble.stampOpacity(), 0);
    bubble.setFlyProgress(0.85);
    EXPECT_GT(bubble.stampOpacity(), 0);
    EXPECT_LT(bubble.stampOpacity(), 1);

    // Half way in, the bubble is still fully transparent; it is opaque at 1.0. NaN compares false
    // with every number, so it needs its own check, and it must leave the bubble visible.
    bubble.setFlyIn(0.5);
    EXPECT_EQ(bubble.opacity(), 0);
    bubble.setFlyIn(1.0);
    EXPECT_EQ(bubble.opacity(), 1);
    bubble.setFlyIn(std::nan(""));
    EXPECT_EQ(bubble.opacity(), 1);
}

TEST_F(MessageBubbleTest, StatusGlyphsCrossFade) {
    Message message = test::sampleMessage(kSampleOwnUid, QStringLiteral("Sent it"));
    auto bubble = std::make_unique<MessageBubble>(
        std::move(message),
        MessageBubble::Options{.ownUid = kSampleOwnUid, .status = MessageStatus::sent});
    MessageBubbleView shown(std::move(bubble));
    shown.resize(420, shown.heightForWidth(420));
    const MessageStampPainter& stamp = shown.bubble().stamp();
    EXPECT_FALSE(stamp.fading());
    shown.setStatus(MessageStatus::delivered);
    EXPECT_EQ(stamp.status(), MessageStatus::delivered);
    // The new status is in place at once while its fade starts from 0; the two are separate
    // values.
    EXPECT_DOUBLE_EQ(stamp.statusFade(), 0);
    test::runFrames(time, 80ms);
    // Half way after 80 ms; another 100 ms, 180 in all, carries the fade past its end.
    EXPECT_NEAR(stamp.statusFade(), 0.5, 0.01);
    test::runFrames(time, 100ms);
    EXPECT_FALSE(stamp.fading());
    // Once the fade is over the bubble must stop asking for frames, or an idle chat would keep
    // repainting.
    EXPECT_FALSE(time.wantsFrames());
    // Delivered to seen: the same glyph, still keyed by the status.
    shown.setStatus(MessageStatus::seen);
    EXPECT_TRUE(stamp.fading());
}

TEST_F(MessageBubbleTest, MenuShownDrawsTheRingWhateverTheHighlight) {
    designColors().setPalette(Palette::light());
    show(test::sampleMessage(kSamplePeerUid, QStringLiteral("Ring around me")));
    const QRectF bubble = view->bubbleRect();
    // Lies 1.5 pixels above the bubble's top edge, where the page shows through until a ring is
    // drawn around the bubble.
    const QPointF justOutside(bubble.center().x(), bubble.top() - 1.5);
    // The view's bottom right corner is outside an incoming bubble and gives the plain background
    // to compare with.
    const QColor page = test::pixelAt(*view, QPointF(view->width() - 2, view->height() - 2));
    EXPECT_EQ(test::pixelAt(*view, justOutside), page);
    view->bubble().setMenuShown(true);
    EXPECT_EQ(test::pixelAt(*view, justOutside), Palette::light().brand);
    view->bubble().setMenuShown(false);
    // The menu flag is cleared first, so the ring seen now comes from the highlight alone. Either
    // one draws it in the brand colour.
    view->bubble().setHighlight(1);
    EXPECT_EQ(test::pixelAt(*view, justOutside), Palette::light().brand);
}

// Links reach the system only through the link launcher, which decides whether to ask first.
TEST(MessageBubbleLinksTest, LinksOpenThroughTheLauncher) {
    test::FakeTime time;
    std::vector<QString> launched;
    std::vector<vexo::ScreenPtr> pushed;
    std::vector<QString> menuLabels;
    LinkLauncher::Environment environment;
    environment.push = [&pushed](vexo::ScreenPtr screen) {
        pushed.push_back(screen);
        return screen->resultState();
    };
    // No address leads to a screen inside the app, so the click has to go on to `launch`.
    environment.route = [](const QUrl&) { return vexo::ScreenPtr(); };
    environment.toast = [](const QString&) {};
    environment.copyText = [](const QString&) {};
    // The address is taken by value, so it lives in the coroutine's own frame. It finishes without
    // suspending, which lets the test look at `launched` right after the click.
    environment.launch = [&launched](QString url) -> QCoro::Task<bool> {
        launched.push_back(url);
        co_return true;
    };
    environment.showMenu = [&menuLabels](const MenuLevel& level, QPoint) {
        for (const MenuAction& action : level.actions) {
            menuLabels.push_back(action.label);
        }
    };
    // Made before the view and so destroyed after it, since the bubble's link actions are built
    // from this launcher.
    LinkLauncher launcher(std::move(environment));

    // The text reads as its address: opened without a question.
    const QString plain = QStringLiteral("see https://example.com/a now");
    // "see " takes 4 characters and the address 21, so the link runs from 4 up to 25. Shown text
    // and target are identical here, which is why no question is expected.
    Message message = test::sampleMessage(
        kSamplePeerUid, plain, {UrlMatch{4, 25, QStringLiteral("https://example.com/a")}});
    auto bubble = std::make_unique<MessageBubble>(std::move(message),
                                                  MessageBubble::Options{.ownUid = kSampleOwnUid},
                                                  messageLinkActions(launcher));
    MessageBubbleView view(std::move(bubble));
    view.resize(420, view.heightForWidth(420));
    test::showActive(view);
    MessageBubble& shown = view.bubble();
    const QPointF at = shown.text()->boxesOf({4, 25}).front().center() +
                       shown.layout().text->topLeft() + view.bubbleRect().topLeft();
    test::click(view, at);
    EXPECT_EQ(launched, std::vector<QString>{QStringLiteral("https://example.com/a")});
    // A question would have been pushed as a screen; none was.
    EXPECT_TRUE(pushed.empty());

    // A long press shows the launcher's menu.
    test::press(view, at);
    time.advance(500ms);
    test::release(view, at);
    EXPECT_EQ(menuLabels.size(), 1u);
    // Still the one launch from the earlier click: letting go after a long press must not open the
    // link too.
    EXPECT_EQ(launched.size(), 1u);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
