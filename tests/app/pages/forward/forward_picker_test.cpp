// The forward picker with real clicks: a chosen chat goes to the forwarder with the message,
// Cancel and a tap outside forward nothing, an account without chats shows "No Results",
// and a picker built after a logout shows nothing.

#include "app/l10n/current_l10n.h"
#include "app/pages/forward/forward_picker_page.h"
#include "app/widgets/buttons.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/empty_state.h"
#include "app/widgets/list_card.h"
#include "tests/app/widgets/kit_test_support.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;

namespace {
namespace TOVIK_UNITY_ID {

// Shows the picker over a bare window without a router. start() passes pickForwardTarget a push
// callback that builds the presenter and hands back the page's pending result, and forwardTo()
// awaits the chosen chat id and records it with the message id. A test fills the session before
// start(), clicks, and calls settle() so that the waiting coroutine can resume before forwarded is
// read.
class FakeForwardSession final : public ForwardSession {
public:
    bool current() const override { return isCurrent; }
    std::vector<ForwardTarget> targets() const override { return chats; }

    bool isCurrent = true;
    std::vector<ForwardTarget> chats;
};

ForwardTarget forwardChat(const char* id, const char* title, bool bot = false) {
    ForwardTarget target;
    target.dialogId = QString::fromUtf8(id);
    target.title = QString::fromUtf8(title);
    target.avatarId = 42;
    target.bot = bot;
    return target;
}

class ForwardPickerTest : public ::testing::Test {
public:
    ForwardPickerTest() {
        window.resize(800, 600);
        showActive(window);
        message.setMessageId(77);
        message.setDialogId(QStringLiteral("from"));
    }

    // The body runs before the members are destroyed, so a coroutine still waiting can end while
    // forwarded and message exist.
    ~ForwardPickerTest() override {
        // A forward still waiting ends without a chat.
        if (picker && !picker->popped()) {
            picker->pop();
        }
        settle();
    }

    // Starts the forward; the picker shows over the window until it pops.
    void start() {
        PushScreen push = [this](vexo::ScreenPtr screen) {
            // The cast is unchecked, so push may only be given a ForwardPickerPage.
            picker = std::static_pointer_cast<ForwardPickerPage>(screen);
            presenter = picker->buildPresenter(&window);
            presenter->setGeometry(window.rect());
            presenter->show();
            QApplication::processEvents();
            return picker->future().promise();
        };
        running = forwardTo(pickForwardTarget(push, session));
    }

    // Forwards the message to the chat picked, as the chat's forward action does.
    QCoro::Task<void> forwardTo(QCoro::Task<std::optional<QString>> picking) {
        // picking is a by-value parameter, so it lives in the coroutine's frame across the wait. A
        // dismissed picker gives nullopt and leaves forwarded untouched.
        const std::optional<QString> chosen = co_await std::move(picking);
        if (chosen) {
            forwarded.emplace_back(*chosen, message.messageId());
        }
    }

    // The picker's result reaches the waiting forward through the event loop.
    static void settle() {
        // One resumed step may only queue the next, hence several passes. Six is a fixed bound,
        // not a check that the result has arrived.
        for (int hop = 0; hop < 6; ++hop) {
            QApplication::processEvents();
        }
    }

    QWidget window;
    std::shared_ptr<FakeForwardSession> session = std::make_shared<FakeForwardSession>();
    proto::Message message;
    std::shared_ptr<ForwardPickerPage> picker;
    // Set anew by each start() and built with window as its parent.
    QWidget* presenter = nullptr;
    std::optional<QCoro::Task<void>> running;
    std::vector<std::pair<QString, std::int64_t>> forwarded;
};

TEST_F(ForwardPickerTest, ChoosingAChatForwardsTheMessageToIt) {
    session->chats = {forwardChat("a", "Ann"), forwardChat("g", "Team"),
                      forwardChat("b", "Helper", true)};
    start();
    ASSERT_NE(picker->row(QStringLiteral("g")), nullptr);
    EXPECT_EQ(picker->row(QStringLiteral("b"))->tag(), nullptr) << "bots carry no tag here";
    click(*picker->row(QStringLiteral("g")));
    settle();
    // ASSERT ends the test here when nothing was forwarded, so forwarded[0] is not read from an
    // empty vector.
    ASSERT_EQ(forwarded.size(), 1U);
    EXPECT_EQ(forwarded[0], std::make_pair(QStringLiteral("g"), std::int64_t{77}));
    EXPECT_TRUE(picker->popped());
}

TEST_F(ForwardPickerTest, CancelOrATapOutsideForwardsNothing) {
    session->chats = {forwardChat("a", "Ann")};
    // The point (5, 5) lies in the corner of the 800 × 600 presenter, clear of the dialog.
    const auto dismissals = std::vector<std::function<void(ForwardPickerTest&)>>{
        [](ForwardPickerTest& t) { click(*t.picker->cancelButton()); },
        [](ForwardPickerTest& t) { click(*t.presenter, QPointF(5, 5)); },
    };
    for (const auto& dismiss : dismissals) {
        start();
        dismiss(*this);
        settle();
        EXPECT_TRUE(picker->popped());
        // Removes this round's presenter from the window before the next start() puts another
        // there. The pointer must not be used until then; the destructor only touches picker.
        delete presenter;
    }
    EXPECT_TRUE(forwarded.empty());
}

TEST_F(ForwardPickerTest, WithoutChatsItShowsNoResultsAndStillClosesEmptyHanded) {
    start();
    auto* empty = presenter->findChild<EmptyState*>(QStringLiteral("ForwardEmpty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->settings().title, QStringLiteral("No Results"));
    click(*picker->cancelButton());
    settle();
    EXPECT_TRUE(picker->popped());
    EXPECT_TRUE(forwarded.empty());
}

TEST_F(ForwardPickerTest, FiftyChatsScrollInADialogAtMost400High) {
    for (int i = 0; i < 50; ++i) {
        session->chats.push_back(forwardChat("x", "Chat"));
        // Each row needs its own id, d0 to d49, because rows are looked up by dialog id.
        session->chats.back().dialogId = QStringLiteral("d%1").arg(i);
    }
    start();
    auto* dialog = qobject_cast<ModalDialog*>(presenter);
    ASSERT_NE(dialog, nullptr);
    // Fifty rows overfill the dialog, so its height must reach the limit exactly, while the width
    // only has to stay within it.
    EXPECT_EQ(dialog->surface().height(), 400);
    EXPECT_LE(dialog->surface().width(), 400);
    const QRect cancel = picker->cancelButton()->geometry();
    EXPECT_LE(cancel.bottom(), dialog->surface().height()) << "Cancel stays in view";
}

TEST_F(ForwardPickerTest, AfterALogoutThePickerShowsNothing) {
    session->chats = {forwardChat("a", "Ann")};
    // One chat stays in the list, so an empty picker can only come from the session no longer
    // being current.
    session->isCurrent = false;
    start();
    // start() asked for the full 800 × 600, so a zero size shows that the presenter does not take
    // the room given to it.
    EXPECT_EQ(presenter->size(), QSize(0, 0));
    EXPECT_EQ(picker->row(QStringLiteral("a")), nullptr);
}

} // namespace TOVIK_UNITY_ID
} // namespace
