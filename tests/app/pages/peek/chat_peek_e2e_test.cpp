// The chat peek against the simulator: "hi" typed into Alice's peek of her chat with Bob arrives
// at Bob's client.

#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/peek/account_chat_peek_session.h"
#include "app/pages/peek/chat_peek_view.h"
#include "app/shell/account_wiring.h"
#include "app/widgets/composer/composer_field.h"
#include "tests/app/core/dialogs/dialogs_test_support.h"
#include "tests/app/core/session/session_test_support.h"
#include "tests/app/widgets/kit_test_support.h"

#include <QApplication>
#include <QTest>

using namespace tovik;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

class ChatPeekTwoClientsTest : public test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        start(wireAccountServices);
        signIn("alice", "alice123");
        bob = std::make_unique<test::SecondClient>(*sim, *configs, wireAccountServices);
        bob->signIn("bob", "bob12345");
        // Both clients finish their first sync before the test sends anything, so the message has
        // to reach Bob as a live update and not as part of his initial load.
        ASSERT_TRUE(waitUntil([&] {
            return test::dialogsCaughtUp(graph().dialogServices()) &&
                   test::dialogsCaughtUp(bob->graph().dialogServices());
        }));
    }

    void TearDown() override {
        // Bob's client was built on the simulator of the base fixture, so it has to go before the
        // base class tears down.
        bob.reset();
        SessionTest::TearDown();
    }

    std::unique_ptr<test::SecondClient> bob;
};

TEST_F(ChatPeekTwoClientsTest, HiSentFromThePeekReachesTheOtherClient) {
    const QString direct = directDialogOf("alice", "bob");
    // Declared before the window on purpose: locals die in reverse order, so the peek, a child of
    // the window, is gone before the session it refers to.
    AccountChatPeekSession peekSession(session(), direct);
    QWidget window;
    window.resize(420, 760);
    auto* peek =
        new ChatPeekView(peekSession, {QStringLiteral("Bob"), QRectF(10, 8, 400, 72)}, &window);
    peek->setGeometry(window.rect());
    test::showActive(window);
    // The opening runs on the real clock here; the composer takes input at once anyway.
    ComposerField& field = peek->composer().field();
    test::click(field);
    QTest::keyClicks(&field, QStringLiteral("hi"));
    test::key(field, Qt::Key_Return);
    // Checked without waiting: Return empties the field at once, before the message has reached
    // Bob.
    EXPECT_TRUE(peek->composerText().text().isEmpty());

    DialogsService& bobsDialogs = bob->graph().dialogServices().dialogs;
    ASSERT_TRUE(waitUntil(
        [&] {
            // The && keeps blocFor() from being asked until the dialog is listed at Bob's side.
            return bobsDialogs.listed(direct) &&
                   bobsDialogs.blocFor(direct).previewText(l10n()) == QStringLiteral("hi");
        },
        20s))
        << "Bob's chat with Alice shows the message";
    EXPECT_TRUE(waitUntil([&] {
        for (const PeekEntry& entry : peekSession.entries(l10n())) {
            // An entry may carry no message, and a message no rich text, so both are tested before
            // the text is read.
            if (entry.message && entry.message->content.rich &&
                entry.message->content.rich->text() == QStringLiteral("hi")) {
                return true;
            }
        }
        return false;
    })) << "Alice's peek shows what she sent";
}

} // namespace TOVIK_UNITY_ID
} // namespace
