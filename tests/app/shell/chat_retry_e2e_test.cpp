// A message the service refuses shows as failed in the running program; a tap on it sends it
// again and the peer receives it once.

#include "app/core/dialogs/dialog_bloc.h"
#include "app/widgets/composer/composer.h"
#include "tests/app/shell/chat_launch_fixture.h"

#include <QTest>

using namespace tovik;
using namespace std::chrono_literals;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

constexpr std::uint16_t kSendMessageCommand = 91;

class ChatRetryLaunchTest : public test::ChatLaunchTest {
protected:
    // How many stored messages of Bob's copy of the dialog read `text`.
    int bobHolds(const QString& text) {
        int count = 0;
        for (const proto::Message& held :
             bob->graph().dialogServices().dialogs.blocFor(direct).messages()) {
            if (held.messageId() > 0 && test::textOfMessage(held) == text) {
                ++count;
            }
        }
        return count;
    }

    // Alice's row of the message that reads `text`, sent or not.
    static ChatMessageRow* rowReading(ChatView& view, const QString& text) {
        StreamController& controller = view.model().controller();
        for (StreamSlot slot = controller.oldestSlot(); slot <= controller.newestSlot(); ++slot) {
            auto* row = dynamic_cast<ChatMessageRow*>(view.stream()->childOf(slot));
            if (row && row->isVisible() && row->section()) {
                const auto& rich = row->section()->message().content.rich;
                if (rich && rich->text() == text) {
                    return row;
                }
            }
        }
        return nullptr;
    }
};

TEST_F(ChatRetryLaunchTest, AFailedMessageIsSentAgainByATapAndArrivesOnce) {
    launchAliceBesideBob();
    bobSends(QStringLiteral("ping"));
    ChatView* view = openFromList(direct);
    ASSERT_NE(view, nullptr);

    sim->faults().script(kSendMessageCommand, {.status = 500});
    const QString text = QStringLiteral("are you getting this?");
    view->composer().field().setFocus();
    QTest::keyClicks(&view->composer().field(), text);
    QTest::keyClick(&view->composer().field(), Qt::Key_Return);

    ChatMessageRow* row = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            row = rowReading(*view, text);
            return row && row->section()->status.value() == MessageStatus::failed;
        },
        20s))
        << "the refused message shows failed";
    EXPECT_EQ(bobHolds(text), 0);

    test::click(*row, row->bubbleRect().center());
    ASSERT_TRUE(waitUntil([&] { return bobHolds(text) == 1; }, 20s)) << "Bob receives it";
    ASSERT_TRUE(waitUntil(
        [&] {
            ChatMessageRow* shown = rowReading(*view, text);
            return shown && shown->section()->status.value() != MessageStatus::failed &&
                   shown->section()->status.value() != MessageStatus::made;
        },
        20s))
        << "it shows as sent";
    // A second tap on a message that did not fail sends nothing more.
    test::click(*rowReading(*view, text), rowReading(*view, text)->bubbleRect().center());
    QTest::qWait(300);
    EXPECT_EQ(bobHolds(text), 1);
}

} // namespace TOVIK_UNITY_ID
} // namespace
