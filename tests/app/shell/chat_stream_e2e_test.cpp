// A long chat in the running program: its scrollbar shows and drags the stream, the
// scroll-to-bottom button appears away from the newest message with the unread count and takes
// the user back down, and the back chevron counts the other chats with unread messages.

#include "app/core/groups/account_people.h"
#include "app/models/x_scroll.h"
#include "app/widgets/back_chevron.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/composer/composer_field.h"
#include "app/widgets/desktop_scrollbar.h"
#include "app/widgets/pressable.h"
#include "app/widgets/scroll_to_max.h"
#include "app/widgets/stream/fly_box.h"
#include "app/widgets/stream/stream_scrollbar.h"
#include "app/widgets/stream/stream_view.h"
#include "app/widgets/unread_badge.h"
#include "tests/app/shell/chat_launch_fixture.h"

#include <QTest>
#include <QWheelEvent>

using namespace tovik;
using namespace std::chrono_literals;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

class ChatStreamLaunchTest : public test::ChatLaunchTest {
protected:
    // Bob writes `count` numbered messages; the id of the last.
    std::int64_t bobWrites(int count, const QString& prefix) {
        std::int64_t last = 0;
        for (int i = 1; i <= count; ++i) {
            last = bobSends(QStringLiteral("%1 %2").arg(prefix).arg(i));
        }
        return last;
    }

    // The group Bob and Alice share.
    std::optional<QString> sharedGroup() {
        for (const auto& dialog : bob->graph().dialogServices().dialogs.dialogs()) {
            if (proto::isGroup(*dialog)) {
                return dialog->dialogId();
            }
        }
        return std::nullopt;
    }

    static void drag(QWidget& widget, QPointF from, QPointF to) {
        test::mouse(widget, QEvent::MouseButtonPress, from);
        for (int step = 1; step <= 10; ++step) {
            test::mouse(widget, QEvent::MouseMove, from + (to - from) * (step / 10.0));
            QCoreApplication::processEvents();
        }
        test::mouse(widget, QEvent::MouseButtonRelease, to);
    }
};

TEST_F(ChatStreamLaunchTest, TheScrollbarDragsAndTheButtonCountsUnreadAndGoesBackDown) {
    launchAliceBesideBob();
    const std::int64_t newest = bobWrites(300, QStringLiteral("message"));
    // Another chat with something unread, for the back chevron.
    const std::optional<QString> group = sharedGroup();
    ASSERT_TRUE(group.has_value());
    test::sendTextAs(bob->graph(), *group, QStringLiteral("tea at five?"));

    ChatView* view = openFromList(direct);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitUntil([&] { return rowOf(*view, newest) != nullptr; }, 20s));

    // The back chevron counts the other chats with unread messages (the group at least).
    AccountSession& account = app().session().account();
    ASSERT_TRUE(waitUntil(
        [&] {
            const int unreadChats = unreadDialogsCount(account.dialogServices().dialogs.dialogs());
            const bool thisUnread =
                account.dialogServices().dialogs.blocFor(direct).dialog().unreadCount() > 0;
            return view->backControl()->count() >= 1 &&
                   view->backControl()->count() == unreadChats - (thisUnread ? 1 : 0);
        },
        20s))
        << "count " << view->backControl()->count();

    // The scrollbar shows over 300 messages; dragging its thumb up scrolls the stream up.
    StreamScrollbar* scrollbar = view->scrollbar();
    ASSERT_NE(scrollbar, nullptr);
    ASSERT_TRUE(waitUntil([&] { return scrollbar->shown(); }, 5s));
    DesktopScrollbar& bar = scrollbar->bar();
    // The thumb shows while the stream scrolls: a turn of the wheel brings it up to be grabbed.
    StreamView& stream = *view->stream();
    const QPointF middle = QRectF(stream.rect()).center();
    QWheelEvent wheel(middle, stream.mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&stream, &wheel);
    ASSERT_TRUE(waitUntil([&] { return bar.thumbShown() && bar.thumbRect().height() > 0; }, 5s));
    XScrollPosition* position = view->model().controller().position();
    ASSERT_NE(position, nullptr);
    const double before = position->pixels();
    // The thumb's rectangle is in the stream's coordinates; the bar stands at its right edge.
    const QPointF thumb = bar.thumbRect().center() - QPointF(bar.pos());
    drag(bar, thumb, thumb - QPointF(0, 200));
    EXPECT_LT(position->pixels(), before - 100) << "the stream moved up with the thumb";
    ASSERT_TRUE(
        waitUntil([&] { return view->model().controller().anchor() == StreamAnchor::free; }, 5s));

    // Away from the newest message the button shows; Bob's new messages count on it.
    ScrollToMax* button = view->scrollToBottom();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(waitUntil([&] { return button->isVisible() && button->opacity() >= 1.0; }, 5s));
    bobWrites(120, QStringLiteral("later"));
    ASSERT_TRUE(waitUntil([&] { return button->fab().unread() >= 100; }, 20s))
        << "unread " << button->fab().unread();
    EXPECT_EQ(UnreadBadge::label(button->fab().badge().count()), QStringLiteral("99+"));
    EXPECT_TRUE(button->fab().badge().isVisible());

    // A tap takes the user down to the newest message and the button fades away.
    test::click(button->fab().button());
    ASSERT_TRUE(waitUntil(
        [&] {
            return view->model().controller().anchor() == StreamAnchor::bottom &&
                   view->model().controller().atEnd();
        },
        10s));
    EXPECT_TRUE(waitUntil([&] { return !button->isVisible(); }, 5s));

    // At the newest end a sent message flies in from the composer; its bubble shows once it
    // has landed.
    ComposerField& field = view->composer().field();
    field.setFocus();
    QTest::keyClicks(&field, QStringLiteral("on my way"));
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_TRUE(view->flying()) << "the message took off";
    FlyBox* box = nullptr;
    for (QWidget* child : view->flyLayer()->findChildren<QWidget*>()) {
        box = box ? box : dynamic_cast<FlyBox*>(child);
    }
    ASSERT_NE(box, nullptr);
    const QRectF start = box->current();
    ASSERT_TRUE(waitUntil([&] { return !view->flying(); }, 5s)) << "it landed";
    ChatMessageRow* landed = nullptr;
    for (StreamSlot slot = view->model().controller().newestSlot();
         slot >= view->model().controller().oldestSlot() && !landed; --slot) {
        auto* row = dynamic_cast<ChatMessageRow*>(view->stream()->childOf(slot));
        const auto& rich =
            row && row->section() ? row->section()->message().content.rich : std::optional<Rich>();
        if (rich && rich->text() == QStringLiteral("on my way")) {
            landed = row;
        }
    }
    ASSERT_NE(landed, nullptr);
    // The bubble is shown again on the turn after the landing.
    EXPECT_TRUE(waitUntil([&] { return landed->bubble()->opacity() == 1.0; }, 2s))
        << "the landed bubble shows";
    EXPECT_LT(landed->mapToGlobal(landed->bubbleRect().topLeft()).y(),
              view->flyLayer()->mapToGlobal(start.topLeft()).y())
        << "it flew up from the composer";
}

// In a one-to-one chat too, a run of the other person's messages shows who wrote it: the avatar
// beside the run's newest message, in the column the rows keep free for it.
TEST_F(ChatStreamLaunchTest, ARunOfThePeersMessagesShowsTheirAvatarInAOneToOneChat) {
    launchAliceBesideBob({900, 800});
    bobSends(QStringLiteral("The kettle is on"));
    const std::int64_t last = bobSends(QStringLiteral("Bring the cups"));
    ChatView* chat = openFromList(direct);
    ASSERT_NE(chat, nullptr);
    ChatMessageRow* row = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (row = rowOf(*chat, last)) && row->isVisible(); }, 20s));
    QWidget* avatar = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (const StreamRun& run : chat->model().controller().runs()) {
            if (QWidget* shown = chat->stream()->avatarOf(*run.section);
                shown && shown->isVisible()) {
                avatar = shown;
            }
        }
        return avatar != nullptr;
    })) << "Bob's run shows his avatar";
    const QRect beside = avatar->geometry();
    const QRect bubble =
        row->bubbleRect().translated(row->mapTo(chat->stream(), QPoint(0, 0))).toAlignedRect();
    EXPECT_LE(beside.right(), bubble.left()) << "in the column left of the bubbles";
    EXPECT_FALSE(row->showsName()) << "no name above the run in a one-to-one chat";
}

} // namespace TOVIK_UNITY_ID
} // namespace
