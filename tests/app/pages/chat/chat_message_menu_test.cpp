// The chat screen's message menu, selection and pins against the simulator, through the real
// widgets: Alice's chat screen on a router in a window, Bob (or Carol) as a second client whose
// copies of the dialogs show what arrived.

#include "app/core/db/local_db.h"
#include "app/core/design/design_motion.h"
#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/core/dialogs/pin_store.h"
#include "app/core/records/record_extensions.h"
#include "app/l10n/current_l10n.h"
#include "app/models/stream/section_kinds.h"
#include "app/pages/chat/account_chat_dialog.h"
#include "app/pages/chat/account_chat_message_ops.h"
#include "app/pages/chat/chat_composing.h"
#include "app/pages/chat/chat_message_menu.h"
#include "app/pages/chat/chat_page.h"
#include "app/pages/chat/chat_pin_list.h"
#include "app/pages/chat/chat_selection_bar.h"
#include "app/pages/forward/forward_picker_page.h"
#include "app/shell/account_wiring.h"
#include "app/shell/chat_menu_wiring.h"
#include "app/widgets/buttons.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/list_card.h"
#include "app/widgets/message/message_menu.h"
#include "app/widgets/message/pinned_banner.h"
#include "app/widgets/stream/stream_view.h"
#include "shared/proto/messages/message_content.h"
#include "tests/app/core/dialogs/dialogs_test_support.h"
#include "tests/app/core/dialogs/sent_texts.h"
#include "tests/app/core/session/session_test_support.h"
#include "tests/app/models/chat/fake_chat_dialog.h"
#include "tests/app/pages/chat/chat_screen_window.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/app/widgets/message/menu_panel_test_support.h"
#include "tests/support/fake_time.h"
#include "vexo/src/navi/x_router.h"
#include "vexo/src/navi/x_router_view.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <gtest/gtest.h>
#include <limits>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::runTask;
using test::waitUntil;

// An empty screen for the bottom of the router's stack; the chat, its menus, questions and pickers
// are pushed above it.
class MenuTestHome final : public vexo::Screen {
public:
    QWidget* buildPresenter(QWidget* parent) override { return new QWidget(parent); }
};

using test::secondaryClick;

using test::textOfMessage;

using test::chooseRow;
using test::labelsOf;

// The rows' gestures over a dialog held in memory: what opens the menu and what toggles the
// selection.
class ChatRowGestureTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 1; i <= 3; ++i) {
            // Messages 1 and 3 are the user's own and message 2 comes from uid 9, so the gestures
            // meet both sides of the chat.
            dialog.add(test::chatText(i, i == 2 ? 9 : test::FakeChatDialog::kMe,
                                      QStringLiteral("message %1").arg(i)));
        }
        dialog.stored = dialog.held;
        context.openMenu = [this](MessageSection& section, QPoint) {
            // Records the id instead of showing a menu, so a test can tell both how many menus
            // were asked for and for which message.
            menus.push_back(*section.message().id);
        };
        model = std::make_unique<ChatViewModel>(dialog);
        model->start();
        view = std::make_unique<ChatView>(*model, dialog, context, [] {});
        view->resize(420, 700);
        view->show();
        model->setActive(true);
        QApplication::processEvents();
    }
    void TearDown() override {
        // The view was built on a reference to the model, so it has to go first.
        view.reset();
        model.reset();
    }

    // Finds a row by message id. An unsent message has an empty id, which equals no number, so it
    // cannot be found here; the removal test searches for its failed message separately.
    ChatMessageRow* row(std::int64_t id) {
        StreamController& stream = model->controller();
        for (StreamSlot slot = stream.oldestSlot(); slot <= stream.newestSlot(); ++slot) {
            auto* shown = dynamic_cast<ChatMessageRow*>(view->stream()->childOf(slot));
            if (shown && shown->section() && shown->section()->message().id == id) {
                return shown;
            }
        }
        return nullptr;
    }

    // The order of these members matters: the model refers to the dialog, and the view to the
    // model, the dialog and the context, so each is declared after what it uses.
    test::FakeTime time;
    test::FakeChatDialog dialog;
    ChatContext context;
    std::unique_ptr<ChatViewModel> model;
    std::unique_ptr<ChatView> view;
    std::vector<std::int64_t> menus;
};

// The cases sit on both sides of the deadline: 500 ms opens the menu and 499 ms does not. The
// third is held just as long as the first, so sliding out is the one thing that can stop it.
TEST_F(ChatRowGestureTest, APressHeld500MsOpensTheMenuAndSlidingOutCancelsIt) {
    struct Case {
        const char* name;
        std::chrono::milliseconds held;
        QPointF slide; // from the bubble's centre before the deadline
        bool opens;
    };
    const Case cases[] = {
        {"held 500 ms", 500ms, {}, true},
        {"released at 499 ms", 499ms, {}, false},
        {"slid out of the bubble", 500ms, {0, 400}, false},
    };
    for (const Case& c : cases) {
        menus.clear();
        ChatMessageRow* target = row(2);
        ASSERT_NE(target, nullptr);
        const QPointF centre = target->bubbleRect().center();
        test::press(*target, centre);
        if (!c.slide.isNull()) {
            // The slide is sent before the clock moves, so the pointer has left the bubble by the
            // time the deadline comes. A null slide means that no move is sent at all.
            test::mouse(*target, QEvent::MouseMove, centre + c.slide);
        }
        // Fake time stands still between the calls, so the press lasts exactly c.held and the 499
        // ms case does not depend on how fast the machine is.
        time.advance(c.held);
        test::release(*target, centre);
        EXPECT_EQ(menus.size(), c.opens ? 1U : 0U) << c.name;
    }
    // A secondary click opens it at once.
    menus.clear();
    secondaryClick(*row(3), row(3)->bubbleRect().center());
    EXPECT_EQ(menus, std::vector<std::int64_t>{3});
}

TEST_F(ChatRowGestureTest, WhileSelectingClicksToggleAndNoMenuOpens) {
    // Selecting starts through the model because the menu, the user's way in, is replaced by a
    // recorder here.
    model->selection().toggle(row(1)->section()->message());
    QApplication::processEvents();
    ChatMessageRow* other = row(2);
    ASSERT_NE(other, nullptr);
    // Beside the bubble, on the row's empty side.
    test::click(*other, QPointF(other->width() - 8.0, other->height() / 2.0));
    EXPECT_TRUE(model->selection().contains(other->section()->message()));
    test::press(*other, other->bubbleRect().center());
    // The hold is longer than the 500 ms that opened a menu in the test above. While selecting,
    // this press and its release must act as a plain click on message 2.
    time.advance(600ms);
    test::release(*other, other->bubbleRect().center());
    secondaryClick(*row(3), row(3)->bubbleRect().center());
    EXPECT_TRUE(menus.empty()) << "no menu while selecting";
    EXPECT_FALSE(model->selection().contains(other->section()->message()))
        << "the second click toggled it off again";
    // The selection goes from {1} to {1, 2} with the click beside the bubble and back to {1} with
    // the long press. The count of one also shows that the secondary click on message 3 did not
    // select it.
    EXPECT_EQ(view->title(), QStringLiteral("1 selected"));
}

TEST_F(ChatRowGestureTest, AfterRemovalFromTheGroupNoGestureOffersAMembersAction) {
    // The message has id 0 and a client id, and its pending state below makes it a failed send. It
    // stands for the one row here whose tap retries.
    dialog.add(test::chatText(0, test::FakeChatDialog::kMe, QStringLiteral("unsent"),
                              QStringLiteral("c-failed")));
    dialog.pending[QStringLiteral("c-failed")] = PendingSendState::FailedSend;
    dialog.changed();
    QApplication::processEvents();
    ChatMessageRow* failed = nullptr;
    for (StreamSlot slot = model->controller().oldestSlot();
         slot <= model->controller().newestSlot(); ++slot) {
        auto* shown = dynamic_cast<ChatMessageRow*>(view->stream()->childOf(slot));
        // A row whose section has no id is the unsent one, as messages 1 to 3 have theirs.
        if (shown && shown->section() && !shown->section()->message().id) {
            failed = shown;
        }
    }
    ASSERT_NE(failed, nullptr);
    ASSERT_EQ(failed->section()->status.value(), MessageStatus::failed);

    struct Case {
        const char* gesture;
        std::function<void()> act;
        bool menuAsMember;
        bool retryAsMember;
    };
    const Case cases[] = {
        {"secondary click", [&] { secondaryClick(*row(2), row(2)->bubbleRect().center()); }, true,
         false},
        {"long press",
         [&] {
             test::press(*row(3), row(3)->bubbleRect().center());
             time.advance(500ms);
             test::release(*row(3), row(3)->bubbleRect().center());
         },
         true, false},
        {"tap on the failed message", [&] { test::click(*failed, failed->bubbleRect().center()); },
         false, true},
    };
    // The gestures run first as a member, which proves that they do work, and then after the
    // removal, where the same gestures must do nothing.
    for (const bool removed : {false, true}) {
        dialog.removed = removed;
        dialog.changed();
        QApplication::processEvents();
        // Checked before the gestures, so that a silent result is due to the removal and not to a
        // model that has yet to hear of it.
        ASSERT_EQ(model->removedFromGroup().value(), removed);
        for (const Case& c : cases) {
            menus.clear();
            dialog.retried.clear();
            // The tap on the failed message may change its status through a retry. Setting it back
            // gives each case the same start, also in the second round.
            failed->section()->status.setValue(MessageStatus::failed);
            c.act();
            // The expectation is the member's result masked by the removal. A long press expects
            // true && !false, a menu, as a member and true && !true, no menu, once removed; the
            // tap expects no menu in either round.
            EXPECT_EQ(!menus.empty(), c.menuAsMember && !removed)
                << c.gesture << (removed ? ", removed" : ", member");
            EXPECT_EQ(!dialog.retried.empty(), c.retryAsMember && !removed)
                << c.gesture << (removed ? ", removed" : ", member");
        }
    }
}

// Two signed-in clients share one simulator. Alice acts through a full screen on a router, and
// Bob's side is read to see what reached him, so the tests cover the way through the service and
// not just local state.
class ChatMessageMenuTest : public test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // The motion setting is shared beyond this fixture, which is why TearDown switches it
        // back.
        motion().setReducedMotion(true);
        start(wireAccountServices);
        signIn(mainUser(), mainPassword());
        bob = std::make_unique<test::SecondClient>(*sim, *configs, wireAccountServices);
        bob->signIn("bob", "bob12345");
        // Both clients must have loaded their dialogs before a test looks up a group or a direct
        // chat; otherwise the lookups could run on lists that are not filled yet.
        ASSERT_TRUE(waitUntil([&] {
            return test::dialogsCaughtUp(graph().dialogServices()) &&
                   test::dialogsCaughtUp(bob->graph().dialogServices());
        }));
        session().appFocused().setValue(true);
        router = std::make_unique<vexo::XRouter>(std::make_shared<MenuTestHome>());
        window = std::make_unique<QWidget>();
        window->resize(800, 700);
        auto* routerView = new vexo::XRouterView(*router, window.get());
        routerView->setGeometry(window->rect());
        test::showActive(*window);
    }

    // Screens and widgets go before what they stand on: Bob's host before his page, the router's
    // screens before the window, the window with the router's view before the router, and Bob's
    // client after everything that uses its graph.
    void TearDown() override {
        bobHost.reset();
        bobPage.reset();
        // SetUp stops at its assertion if the clients do not catch up. TearDown still runs then,
        // and there is no router yet.
        if (router) {
            router->popAll();
        }
        // Gives the popped screens a chance to finish closing while the window and router still
        // exist.
        settle();
        window.reset();
        router.reset();
        page.reset();
        bob.reset();
        motion().setReducedMotion(false);
        SessionTest::TearDown();
    }

    // SetUp asks for the user through these virtual methods, so a derived fixture can sign in as
    // someone else and keep the rest of the setup.
    virtual const char* mainUser() const { return "alice"; }
    virtual const char* mainPassword() const { return "alice123"; }

    static void settle() {
        for (int i = 0; i < 6; ++i) {
            QApplication::processEvents();
        }
    }

    // Takes the first group in the signed-in user's list and gives an empty string when there is
    // none.
    QString groupDialog() {
        for (const auto& dialog : graph().dialogServices().dialogs.dialogs()) {
            if (proto::isGroup(*dialog)) {
                return dialog->dialogId();
            }
        }
        return {};
    }

    // The context joins the real account services to recorders. The dialog, message operations and
    // composing go through the graph, while toasts and requests to open a chat are written down
    // for the tests to check.
    ChatContext chatContext() {
        ChatContext context;
        context.dialog = [this](const QString& id) -> std::unique_ptr<ChatDialog> {
            return std::make_unique<AccountChatDialog>(graph().shared_from_this(), id);
        };
        context.toast = [this](const QString& text) { toasts << text; };
        context.menu.push = routerPush();
        context.menu.ops = &AccountChatMessageOps::of;
        // The picker is pushed on the same router as the chat, so a test can find it as the active
        // screen.
        context.menu.pickForwardTarget = [this] {
            return pickForwardTargetWith(routerPush(), session());
        };
        // Only the id is recorded and no second chat is opened, so the forwarding test stays on
        // its chat and can check the target by its id.
        context.menu.openChat = [this](const QString& id) { openedChats << id; };
        // Both kinds of toast go into one list, so the tests need not know which of the two an
        // action uses.
        context.menu.holdToast = [this](const QString& text) { toasts << text; };
        context.menu.webHost = QStringLiteral("tovik.test");
        context.composing = [this](const QString& id) {
            return accountChatComposing(graph().shared_from_this(), id);
        };
        return context;
    }

    std::function<vexo::ScreenResult(vexo::ScreenPtr)> routerPush() {
        // Hands back the promise of the pushed screen, through which the caller learns its result.
        // The lambda reads the router when it is called, so it must not run once TearDown has
        // reset it.
        return [this](vexo::ScreenPtr screen) { return router->push(std::move(screen)).promise(); };
    }

    void openChat(const QString& dialogId) {
        // The page is shared with the router, and the fixture keeps its own reference so that
        // view() and the tests can reach it while other screens lie on top.
        page = std::make_shared<ChatPage>(chatContext(), dialogId);
        router->push(page);
        // The helpers below type into the composer and look for rows in the stream, so the chat
        // counts as open once the view and its stream both exist.
        ASSERT_TRUE(waitUntil([&] { return page->view() && view().stream(); }, 20s));
    }

    // Bob's screen of the same dialog, for what he sees of the pins.
    void openBobsChat(const QString& dialogId) {
        // Bob's context has neither a router nor toasts, because his screen is looked at and never
        // operated.
        ChatContext context;
        context.dialog = [this](const QString& id) -> std::unique_ptr<ChatDialog> {
            return std::make_unique<AccountChatDialog>(bob->graph().shared_from_this(), id);
        };
        context.menu.ops = &AccountChatMessageOps::of;
        bobPage = std::make_shared<ChatPage>(context, dialogId);
        bobHost = std::make_unique<QWidget>();
        bobHost->resize(420, 700);
        // With no router to do it, the steps of showing a screen are taken by hand: build the
        // widget, give it its size, show it, then report the push and the activation.
        QWidget* presenter = bobPage->buildPresenter(bobHost.get());
        presenter->setGeometry(bobHost->rect());
        bobHost->show();
        bobPage->onPush();
        bobPage->onActive();
    }

    // Both accessors dereference without a check, so they may be used only after openChat has
    // succeeded.
    ChatView& view() { return *page->view(); }
    ChatMessageMenu& actions() { return *view().messageMenu(); }

    // The row of a message once the stream has built it.
    ChatMessageRow* rowOf(std::int64_t messageId) { return test::messageRowOf(view(), messageId); }

    // A row that has begun to leave already counts as gone: with a removal progress of 0.3 the
    // widget is still there, but this gives false.
    bool shows(std::int64_t messageId) {
        ChatMessageRow* row = rowOf(messageId);
        return row && row->section()->removalProgress.value() == 0;
    }

    // Opens the message's menu with a secondary click on its bubble.
    std::shared_ptr<MessageMenu> menuOn(std::int64_t messageId) {
        // The row may not be built while the message is out of view, so the stream is scrolled
        // there before the wait for it.
        view().model().scrollToMessage(messageId);
        EXPECT_TRUE(waitUntil([&] { return rowOf(messageId) != nullptr; }, 20s));
        ChatMessageRow* row = rowOf(messageId);
        // EXPECT_TRUE records a failure but does not stop, so this check keeps a missing row from
        // being dereferenced. Callers get null and assert on it.
        if (!row) {
            return nullptr;
        }
        secondaryClick(*row, row->bubbleRect().center());
        std::shared_ptr<MessageMenu> menu;
        // The wait goes on until the root panel is visible, not just until the menu exists,
        // because the callers go on to click its rows.
        EXPECT_TRUE(waitUntil([&] {
            menu = actions().shownMenu();
            return menu && menu->rootPanel() && menu->rootPanel()->isVisible();
        }));
        return menu;
    }

    // The question dialog once it shows with its confirm button; null when none came.
    std::shared_ptr<TovikDialog> shownQuestion() {
        std::shared_ptr<TovikDialog> question;
        const bool shown = waitUntil([&] {
            question = std::dynamic_pointer_cast<TovikDialog>(router->activeScreen());
            return question && question->confirmButton() && question->confirmButton()->isVisible();
        });
        // On a timeout question may still point to a dialog whose button never showed, so the
        // outcome of the wait decides what is returned.
        return shown ? question : nullptr;
    }

    // Sends from the composer with Enter; the id once the service stored it.
    std::int64_t typeAndSend(const QString& text) {
        // The keys are sent straight to the field, which takes the focus first as it would for a
        // user.
        view().composer().field().setFocus();
        QTest::keyClicks(&view().composer().field(), text);
        QTest::keyClick(&view().composer().field(), Qt::Key_Return);
        std::int64_t id = 0;
        EXPECT_TRUE(waitUntil(
            [&] {
                for (const proto::Message& held : bloc(page->dialogId()).messages()) {
                    // A message that is still queued has no positive id and is passed over until
                    // the service has numbered it. The loop does not stop at a match, so the last
                    // one wins; a text that is new to the dialog avoids any doubt. On a timeout
                    // the result is 0.
                    if (held.messageId() > 0 && textOfMessage(held) == text) {
                        id = held.messageId();
                    }
                }
                return id > 0;
            },
            20s))
            << "sent: " << text.toStdString();
        return id;
    }

    DialogBloc& bloc(const QString& dialogId) {
        return graph().dialogServices().dialogs.blocFor(dialogId);
    }
    DialogBloc& bobsBloc(const QString& dialogId) {
        return bob->graph().dialogServices().dialogs.blocFor(dialogId);
    }
    // Bob's copy of a message once it arrived.
    std::optional<proto::Message> bobsCopy(const QString& dialogId, std::int64_t messageId) {
        std::optional<proto::Message> copy;
        // The result of the wait is not checked here. A message that never comes leaves the copy
        // empty, and the callers assert that it has a value.
        waitUntil(
            [&] {
                copy = bobsBloc(dialogId).held(messageId);
                return copy.has_value();
            },
            20s);
        return copy;
    }

    std::unique_ptr<test::SecondClient> bob;
    std::unique_ptr<vexo::XRouter> router;
    std::unique_ptr<QWidget> window;
    std::shared_ptr<ChatPage> page;
    std::shared_ptr<ChatPage> bobPage;
    std::unique_ptr<QWidget> bobHost;
    QStringList toasts;
    QStringList openedChats;
};

TEST_F(ChatMessageMenuTest, InAOneToOneChatAliceRepliesAndCopiesALink) {
    // Direct chat between the two signed-in users, so both clients hold a copy of it.
    const QString direct = directDialogOf("alice", "bob");
    openChat(direct);
    std::int64_t bobs = 0;
    for (const proto::Message& held : bloc(direct).messages()) {
        if (held.senderUid() == uidOf("bob") && held.messageId() > 0) {
            // No break, so this ends on Bob's last message in the list that has a real id.
            bobs = held.messageId();
        }
    }
    ASSERT_GT(bobs, 0);

    // A one-to-one chat: no pin, no edit; deleting only for me.
    auto menu = menuOn(bobs);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(labelsOf(*menu->rootPanel()),
              (QStringList{"Reply", "Copy", "Copy message link", "Forward", "Select", "Delete"}));
    // Choosing Delete opens a submenu and leaves the menu up, unlike the other rows used here, so
    // the menu is popped by hand afterwards.
    chooseRow(*menu->rootPanel(), QStringLiteral("Delete"));
    settle();
    ASSERT_NE(menu->submenuPanel(), nullptr);
    EXPECT_EQ(labelsOf(*menu->submenuPanel()), QStringList{"Delete for me"});
    menu->pop();
    settle();

    // Copy message link puts the web address of the message on the clipboard.
    menu = menuOn(bobs);
    ASSERT_NE(menu, nullptr);
    chooseRow(*menu->rootPanel(), QStringLiteral("Copy message link"));
    settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("https://tovik.test/m/%1/%2").arg(direct).arg(bobs));
    EXPECT_TRUE(toasts.contains(QStringLiteral("Link copied")));
    EXPECT_TRUE(menu->popped());

    // Reply: the composer quotes Bob's message and the sent text replies to it.
    menu = menuOn(bobs);
    ASSERT_NE(menu, nullptr);
    chooseRow(*menu->rootPanel(), QStringLiteral("Reply"));
    settle();
    // Checked before sending, because the quote is used up by the send and is expected to be gone
    // at the end of the test.
    ASSERT_TRUE(view().composerText().reply.value().has_value());
    EXPECT_EQ(view().composerText().reply.value()->id, bobs);
    const std::int64_t reply = typeAndSend(QStringLiteral("see you there"));
    const std::optional<proto::Message> arrived = bobsCopy(direct, reply);
    ASSERT_TRUE(arrived.has_value()) << "the reply reaches Bob";
    EXPECT_EQ(arrived->repliedMessageId(), bobs);
    EXPECT_FALSE(view().composerText().reply.value().has_value()) << "the quote is used up";
}

TEST_F(ChatMessageMenuTest, AsGroupOwnerAliceEditsPinsAndDeletesForEveryone) {
    const QString group = groupDialog();
    ASSERT_FALSE(group.isEmpty());
    openChat(group);
    // Bob's screen is opened before anything is sent, so the edit, the pin and the deletion all
    // have to reach a chat that is already showing.
    openBobsChat(group);
    const std::int64_t mine = typeAndSend(QStringLiteral("tea at four"));
    // Waits for the message to reach Bob before it is edited, so that what he shows later is a
    // change to something he already had.
    ASSERT_TRUE(bobsCopy(group, mine).has_value());

    // The owner's menu of her own sent text.
    auto menu = menuOn(mine);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(labelsOf(*menu->rootPanel()),
              (QStringList{"Reply", "Copy", "Copy message link", "Forward", "Pin", "Edit", "Select",
                           "Delete"}));

    // Edit: the text goes into the composer's edit strip, Enter sends the edit.
    chooseRow(*menu->rootPanel(), QStringLiteral("Edit"));
    settle();
    EXPECT_EQ(view().composerText().editing.value(), QStringLiteral("tea at four"));
    EXPECT_EQ(view().composerText().text(), QStringLiteral("tea at four"));
    // Selects the old text so that the typing replaces it. Without this the new words would be
    // added to "tea at four", and the text Bob is expected to see would never come.
    QTest::keyClick(&view().composer().field(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&view().composer().field(), QStringLiteral("tea at five"));
    QTest::keyClick(&view().composer().field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil(
        [&] {
            // Bob's stream shows the newest content of the message.
            std::shared_ptr<MessageSection> section = bobPage->model()->sectionOf(mine);
            // The rich content is checked before it is read, as it may be absent. The wait polls
            // Bob's stream because his message is there already with the old text.
            return section && section->message().content.rich &&
                   section->message().content.rich->text() == QStringLiteral("tea at five");
        },
        20s))
        << "Bob sees the edit";

    // Pin, confirmed with members notified: Bob's screen shows the pinned banner.
    menu = menuOn(mine);
    ASSERT_NE(menu, nullptr);
    chooseRow(*menu->rootPanel(), QStringLiteral("Pin"));
    const std::shared_ptr<TovikDialog> question = shownQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->title(), QStringLiteral("Pin this message?"));
    test::click(*question->confirmButton());
    ASSERT_TRUE(waitUntil(
        [&] {
            // Waits for both the banner and the pinned id, so a banner that shows some other
            // message does not pass.
            return bobPage->view()->messageMenu()->pinnedBanner() &&
                   bobPage->view()->messageMenu()->shownPin() == mine;
        },
        20s))
        << "Bob sees the pinned banner";
    EXPECT_EQ(bobPage->view()->slotWidget(ChatView::Slot::banner),
              bobPage->view()->messageMenu()->pinnedBanner());
    // The banner has to show the edited text, not the one the message was first sent with.
    EXPECT_EQ(bobPage->view()->messageMenu()->pinnedBanner()->shownText(),
              QStringLiteral("tea at five"));
    // Bob's banner says nothing about Alice's, which comes in its own time. It is awaited before
    // the pointer to it is taken below.
    ASSERT_TRUE(waitUntil([&] { return actions().shownPin() == mine; }, 20s));
    // Alice's own banner: its menu offers Reply and, to the owner, Unpin; Reply quotes the pin.
    PinnedBanner* banner = actions().pinnedBanner();
    ASSERT_NE(banner, nullptr);
    secondaryClick(*banner, QPointF(banner->width() / 2.0, banner->height() / 2.0));
    std::shared_ptr<MessageMenu> pinMenu;
    ASSERT_TRUE(waitUntil([&] {
        // Polled anew on each try, since the menu and its panel need not exist right after the
        // click.
        pinMenu = actions().shownMenu();
        return pinMenu && pinMenu->rootPanel() && pinMenu->rootPanel()->isVisible();
    }));
    EXPECT_EQ(labelsOf(*pinMenu->rootPanel()), (QStringList{"Reply", "Unpin"}));
    chooseRow(*pinMenu->rootPanel(), QStringLiteral("Reply"));
    settle();
    ASSERT_TRUE(view().composerText().reply.value().has_value());
    EXPECT_EQ(view().composerText().reply.value()->id, mine);
    // Takes away the quote that the banner's Reply left in the composer, so that it does not carry
    // over into the steps below.
    view().composerText().clearReply();
    // "View all" lists the pins with the count; choosing one closes the list and locates it.
    test::click(*banner, banner->labelRect().center());
    std::shared_ptr<PinListScreen> pins;
    ASSERT_TRUE(waitUntil([&] {
        pins = std::dynamic_pointer_cast<PinListScreen>(router->activeScreen());
        return pins && pins->content() && pins->content()->isVisible();
    }));
    EXPECT_EQ(pins->shownIds(), std::vector<std::int64_t>{mine});
    EXPECT_EQ(pins->counterText(), QStringLiteral("1 / 100"));
    EXPECT_GE(pins->content()->height(), pins->rowRect(0).bottom()) << "the row shows whole";
    test::clickIn(*pins->content(), pins->rowRect(0).center().toPoint());
    // Choosing a row must close the list by itself; the next wait then looks for the highlight in
    // the chat underneath.
    EXPECT_TRUE(pins->popped());
    ASSERT_TRUE(waitUntil([&] {
        const auto section = view().model().sectionOf(mine);
        return section && section->highlight.value() > 0;
    }));
    // Waits for the highlight to fade completely. If it were still above 0, the check after the
    // banner click would pass because of the list's highlight and prove nothing about the banner.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto section = view().model().sectionOf(mine);
            return section && section->highlight.value() == 0;
        },
        20s));
    // A click on the banner brings the pinned message into view, highlighted.
    test::click(*banner, QPointF(banner->width() * 0.75, 12));
    ASSERT_TRUE(waitUntil([&] {
        const auto section = view().model().sectionOf(mine);
        return section && section->highlight.value() > 0;
    }));
    // The pinned message offers Unpin, no longer Pin.
    menu = menuOn(mine);
    // Only the label tells the two states apart, so the test checks both that Unpin is there and
    // that Pin is not.
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(labelsOf(*menu->rootPanel()).contains(QStringLiteral("Unpin")));
    EXPECT_FALSE(labelsOf(*menu->rootPanel()).contains(QStringLiteral("Pin")));

    // Delete for everyone through the submenu: Bob's copy goes, and so does the banner.
    chooseRow(*menu->rootPanel(), QStringLiteral("Delete"));
    settle();
    ASSERT_NE(menu->submenuPanel(), nullptr);
    EXPECT_EQ(labelsOf(*menu->submenuPanel()),
              (QStringList{"Delete for me", "Delete for everyone"}));
    chooseRow(*menu->submenuPanel(), QStringLiteral("Delete for everyone"));
    // Here the section itself has to leave Bob's model. For Alice the next wait uses shows(),
    // which is satisfied as soon as the row starts to go.
    ASSERT_TRUE(waitUntil([&] { return bobPage->model()->sectionOf(mine) == nullptr; }, 20s))
        << "Bob's copy goes";
    ASSERT_TRUE(waitUntil([&] { return !shows(mine); }, 20s));
    // The service's own notice of the deletion may come before the request's answer.
    EXPECT_TRUE(waitUntil([&] { return toasts.contains(QStringLiteral("Message deleted")); }));
    // The message was still pinned when it was deleted, so Bob's banner has to follow without
    // anyone unpinning it.
    ASSERT_TRUE(waitUntil([&] { return !bobPage->view()->messageMenu()->pinnedBanner(); }, 20s));
}

TEST_F(ChatMessageMenuTest, ForwardingThroughThePickerSendsACopyToTheGroup) {
    const QString direct = directDialogOf("alice", "bob");
    const QString group = groupDialog();
    openChat(direct);
    // The text serves as the mark by which the copy is found in the group later, so nothing else
    // there should read the same.
    const std::int64_t mine = typeAndSend(QStringLiteral("forward me"));

    auto menu = menuOn(mine);
    ASSERT_NE(menu, nullptr);
    chooseRow(*menu->rootPanel(), QStringLiteral("Forward"));
    std::shared_ptr<ForwardPickerPage> picker;
    ASSERT_TRUE(waitUntil([&] {
        picker = std::dynamic_pointer_cast<ForwardPickerPage>(router->activeScreen());
        // The picker becomes the active screen before its rows need be ready, so the wait covers
        // the group's row as well.
        return picker && picker->row(group) && picker->row(group)->isVisible();
    }));
    test::click(*picker->row(group));
    std::optional<proto::Message> copy;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const proto::Message& held : bobsBloc(group).messages()) {
                // The copy has an id of its own, so it is recognised by its sender and text in
                // Bob's list of the group.
                if (held.senderUid() == uidOf("alice") && textOfMessage(held) == "forward me") {
                    copy = held;
                }
            }
            return copy.has_value();
        },
        20s))
        << "the copy arrives in the group";
    // A different id shows that the group received a new message and not the original.
    EXPECT_NE(copy->messageId(), mine);
    EXPECT_EQ(openedChats, QStringList{group}) << "the target chat opens";
    EXPECT_TRUE(picker->popped());
}

TEST_F(ChatMessageMenuTest, ThreeMessagesSelectedWithClicksAreDeletedTogether) {
    const QString direct = directDialogOf("alice", "bob");
    openChat(direct);
    std::vector<std::int64_t> ids;
    // Long enough to wrap differently once the rows narrow for the check circles.
    const QString longer = QStringLiteral(
        "two: a longer note about the tea tasting on Friday, the cups, the kettle, the water "
        "temperature for green tea and the order in which we pour the four kinds we bought");
    for (const QString& text :
         {QStringLiteral("one"), longer, QStringLiteral("three"), QStringLiteral("four")}) {
        // The ids are kept in the order of sending: the first three get selected, and the fourth
        // stays as the control that must survive.
        ids.push_back(typeAndSend(text));
    }

    auto menu = menuOn(ids[0]);
    ASSERT_NE(menu, nullptr);
    chooseRow(*menu->rootPanel(), QStringLiteral("Select"));
    settle();
    // The bar is kept as a pointer because it is clicked later and then checked to be hidden, so
    // it has to outlive the selection.
    ChatSelectionBar* bar = actions().selectionBar();
    ASSERT_TRUE(bar->isVisible()) << "the bar takes the composer's place";
    EXPECT_FALSE(view().composer().isVisible());
    // A click anywhere on a row toggles its message, also beside the bubble.
    for (const std::int64_t id : {ids[1], ids[2]}) {
        ChatMessageRow* row = rowOf(id);
        ASSERT_NE(row, nullptr);
        // A quarter of the way across the row and halfway down, taken from the row's size and not
        // from its bubble.
        test::click(*row, QPointF(row->width() * 0.25, row->height() / 2.0));
        settle();
    }
    EXPECT_EQ(view().title(), QStringLiteral("3 selected"));
    // The rows narrowed for the check circles and were measured again: no bubble is cut.
    for (const std::int64_t id : ids) {
        ChatMessageRow* row = rowOf(id);
        ASSERT_NE(row, nullptr);
        // Half a pixel is allowed for fractional layout. A row that kept its old height after the
        // text wrapped onto more lines would end above the bubble's bottom and fail here.
        EXPECT_LE(row->bubbleRect().bottom(), row->height() + 0.5) << id;
        EXPECT_LE(row->bubbleRect().right(), row->width() - ChatMessageRow::kRowMargin + 0.5);
    }
    EXPECT_EQ(actions().selected().size(), 3U);
    // The right-click menu does not open while selecting.
    secondaryClick(*rowOf(ids[3]), rowOf(ids[3])->bubbleRect().center());
    settle();
    EXPECT_EQ(actions().shownMenu(), nullptr);

    test::click(*bar, bar->actionRect(ChatSelectionBar::Action::remove).center());
    // The bar's delete action does not delete at once but opens a menu, so menu now takes that one
    // in place of the menu used to start selecting.
    ASSERT_TRUE(waitUntil([&] {
        menu = actions().shownMenu();
        return menu && menu->rootPanel() && menu->rootPanel()->isVisible();
    }));
    EXPECT_EQ(labelsOf(*menu->rootPanel()), QStringList{"Delete for me"});
    chooseRow(*menu->rootPanel(), QStringLiteral("Delete for me"));
    // The selected three must go and the fourth must stay, so neither a deletion of just one
    // message nor one of the whole list would pass.
    ASSERT_TRUE(waitUntil([&] { return !shows(ids[0]) && !shows(ids[1]) && !shows(ids[2]); }, 20s));
    EXPECT_TRUE(shows(ids[3]));
    // Deleting also has to end the selection: the bar hides and the composer takes its place back.
    EXPECT_TRUE(view().model().selection().isEmpty());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(view().composer().isVisible());
}

TEST_F(ChatMessageMenuTest, EscapeAndCancelLeaveTheSelection) {
    const QString direct = directDialogOf("alice", "bob");
    openChat(direct);
    const std::int64_t id = typeAndSend(QStringLiteral("pick me"));
    // The second round starts from a new menu on the same message, so it also shows that leaving
    // by Escape lets a selection begin again.
    for (const bool byEscape : {true, false}) {
        auto menu = menuOn(id);
        ASSERT_NE(menu, nullptr);
        chooseRow(*menu->rootPanel(), QStringLiteral("Select"));
        settle();
        ASSERT_FALSE(view().model().selection().isEmpty());
        if (byEscape) {
            // The key goes to the widget that has the focus, as a real key press would. Where
            // nothing has it, the view takes it, so the test does not depend on the platform
            // giving the window focus.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &view(),
                            Qt::Key_Escape);
        } else {
            test::click(*actions().selectionCancel());
        }
        settle();
        EXPECT_TRUE(view().model().selection().isEmpty()) << (byEscape ? "Escape" : "Cancel");
        // Escape must end with the selection. If it went on to the router and closed the chat,
        // another screen would be active here.
        EXPECT_EQ(router->activeScreen(), page) << "the chat stays open";
    }
}

// Carol is a plain member of Alice's group: her client still believes an old admin role, so
// it offers Pin; the simulator refuses and the client says so.
class ChatMemberPinTest : public ChatMessageMenuTest {
protected:
    // Read by the inherited SetUp, so Carol becomes the main user whose screen is opened, while
    // Bob remains the second client.
    const char* mainUser() const override { return "carol"; }
    const char* mainPassword() const override { return "carol123"; }
};

TEST_F(ChatMemberPinTest, AMembersPinIsRefusedAndTheRefusalShows) {
    const QString group = groupDialog();
    ASSERT_FALSE(group.isEmpty());
    // The dialog came from groupDialog() and is known not to be empty, so its id is expected to
    // yield a group id.
    const std::int64_t gid = *proto::gidFromDialogId(group);
    proto::GroupMember stale;
    stale.setUid(static_cast<std::int32_t>(uidOf("carol")));
    stale.setGid(static_cast<std::int32_t>(gid));
    stale.setRole(proto::GroupMemberRole::admin);
    // Newer than the roster's row, so the local store keeps it over what the service said.
    stale.setLastUpdated(std::numeric_limits<std::int64_t>::max());
    openChat(group);
    // The chat refreshes the roster as it opens; the stale role goes in after that load.
    const auto storedRoleOfCarol = [&]() -> std::optional<proto::GroupMemberRole> {
        for (const proto::GroupMember& member : graph().db().getGroupMembers(gid)) {
            if (member.uid() == uidOf("carol")) {
                return member.role();
            }
        }
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            const ChatMemberLoads& loads = view().model().memberLoads();
            // Not running is not enough, since it also holds before a load has begun. The normal
            // role in the store shows that the service's roster has arrived, so a late load cannot
            // interfere with the row put in below.
            return !loads.running() && storedRoleOfCarol() == proto::GroupMemberRole::normal;
        },
        20s));
    const std::int64_t mine = typeAndSend(QStringLiteral("pin this"));
    graph().db().upsertGroupMembers(gid, {stale});
    // Makes sure that the store accepted the stale role; without it the menu would have no reason
    // to offer Pin.
    ASSERT_EQ(storedRoleOfCarol(), proto::GroupMemberRole::admin);

    auto menu = menuOn(mine);
    ASSERT_NE(menu, nullptr);
    chooseRow(*menu->rootPanel(), QStringLiteral("Pin"));
    const std::shared_ptr<TovikDialog> question = shownQuestion();
    ASSERT_NE(question, nullptr);
    test::click(*question->confirmButton());
    // The toast is the sign that the refusal has come back, so the pins are looked at after it and
    // not while the request is under way.
    ASSERT_TRUE(waitUntil(
        [&] { return toasts.contains(QStringLiteral("Couldn't pin, please try again")); }, 20s));
    // A refused pin must leave no trace in Carol's own copy of the dialog either.
    EXPECT_FALSE(bloc(group).pins().isPinned(mine));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
