// The chat screen's widgets: the skeleton's delay, the rows of the stream, sending from the
// composer, locating with its highlight, and two clients on the simulator.

#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/l10n/current_l10n.h"
#include "app/models/stream/section_kinds.h"
#include "app/net/client.h"
#include "app/pages/chat/account_chat_dialog.h"
#include "app/pages/chat/chat_page.h"
#include "app/pages/chat/chat_skeleton.h"
#include "app/services/pending_edit_manager.h"
#include "app/shell/account_wiring.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/skeleton.h"
#include "app/widgets/stream/stream_view.h"
#include "shared/proto/messages/message_content.h"
#include "shared/proto/messages/message_service.h"
#include "tests/app/core/dialogs/dialogs_test_support.h"
#include "tests/app/core/dialogs/sent_texts.h"
#include "tests/app/core/session/session_test_support.h"
#include "tests/app/models/chat/fake_chat_dialog.h"
#include "tests/app/pages/chat/chat_screen_window.h"
#include "tests/app/shell/alice_and_bob_fixture.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/support/fake_time.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::chatText;
using test::FakeChatDialog;
using test::runTask;
using test::waitUntil;

// Tests the chat screen in two settings. In the first, a test fills a FakeChatDialog, open()
// builds the model and the view over it, and shownTexts reads back the rows the stream has built.
// Time passes there through time.advance and time.frame, while settleChatPage delivers the events
// Qt has queued in between. In the second, Alice's page runs on a real account dialog against
// Bob's client, so the tests wait with waitUntil until a change has travelled from one side to the
// other.
void settleChatPage() {
    for (int i = 0; i < 5; ++i) {
        // Handling one event can queue another, so several passes are run. The fixed number keeps
        // a widget that goes on posting events from hanging the test.
        QCoreApplication::processEvents();
    }
}

// The message rows the stream has built, oldest first, by their text.
QStringList shownTexts(ChatView& view) {
    QStringList texts;
    // The stream may not have been built yet. An empty list lets a waitUntil condition poll from
    // the start instead of dereferencing null.
    if (!view.stream()) {
        return texts;
    }
    StreamController& stream = view.model().controller();
    // Both ends are inclusive, and walking up from the oldest slot is what gives the list its
    // order.
    for (StreamSlot slot = stream.oldestSlot(); slot <= stream.newestSlot(); ++slot) {
        // The cast gives null for a slot without a built child as well as for a child of another
        // kind, so both are skipped below.
        auto* row = dynamic_cast<ChatMessageRow*>(view.stream()->childOf(slot));
        // A row stops counting as soon as its removalProgress rises above 0. A deleted message
        // therefore leaves the list when its removal starts, not when the animation ends.
        if (!row || !row->isVisible() || !row->section() ||
            row->section()->removalProgress.value() > 0) {
            continue;
        }
        const auto& rich = row->section()->message().content.rich;
        // A message without rich content still adds an entry, so the list has one text for each
        // row counted.
        texts << (rich ? rich->text() : QString());
    }
    return texts;
}

// Fixture for the scripted dialog. Tests set up `dialog` first and then call open(), since the
// model starts reading it there.
class ChatPageWidgetTest : public ::testing::Test {
protected:
    // Meant to be called once per test: a second call would replace the model while the earlier
    // view still refers to it.
    void open(ChatViewModel::Options options = {}) {
        model = std::make_unique<ChatViewModel>(dialog, options);
        model->start();
        view = std::make_unique<ChatView>(*model, dialog, context, [] {});
        view->resize(420, 700);
        view->show();
        // The model becomes active only after the view has its size and is shown, the same order
        // in which showScreenIn brings up a whole screen.
        model->setActive(true);
        settleChatPage();
    }

    void TearDown() override {
        // The view works on a reference to the model, so it has to go first.
        view.reset();
        model.reset();
    }

    // Declared first, so the fake clock is in place before the dialog, model and view are made and
    // is destroyed after them.
    test::FakeTime time;
    FakeChatDialog dialog;
    ChatContext context;
    std::unique_ptr<ChatViewModel> model;
    std::unique_ptr<ChatView> view;
};

TEST_F(ChatPageWidgetTest, TheSkeletonShowsOnlyWhenLoadingTakesOver300Ms) {
    dialog.add(chatText(1, 9, QStringLiteral("hello")));
    // The unfinished promise keeps the refresh open. The message was added to the dialog but not
    // to `stored`, so the view has nothing to show until complete() is called below.
    dialog.heldRefresh = vexo::Promise<void>();
    open();
    ASSERT_NE(view->skeleton(), nullptr);
    // The skeleton widget exists from the start; it is its shimmer that waits. Steps of 299 and 1
    // ms pin the limit to exactly 300.
    time.advance(299ms);
    EXPECT_FALSE(view->skeleton()->shimmer().isShown());
    time.advance(1ms);
    EXPECT_TRUE(view->skeleton()->shimmer().isShown());
    // Its bottom bubble is the own one, the two-line one fourth from the bottom on the left.
    const QRectF bottom = ChatSkeleton::bubbleRect(0, 400, 600);
    // Bubble 0 is the lowest one. In an area 400 wide, a left edge beyond 200 puts it wholly in
    // the right half.
    EXPECT_GT(bottom.left(), 200);
    EXPECT_DOUBLE_EQ(bottom.bottom(), 600);
    EXPECT_DOUBLE_EQ(ChatSkeleton::bubbleRect(3, 400, 600).height(), 64);
    EXPECT_DOUBLE_EQ(ChatSkeleton::bubbleRect(3, 400, 600).left(), ChatSkeleton::kMargin);

    dialog.heldRefresh->complete();
    settleChatPage();
    EXPECT_EQ(view->skeleton(), nullptr);
    ASSERT_NE(view->stream(), nullptr);
    EXPECT_EQ(shownTexts(*view), QStringList{QStringLiteral("hello")});
}

TEST_F(ChatPageWidgetTest, StoredMessagesShowWithoutASkeletonAndNamesOnlyInGroups) {
    dialog.add(chatText(1, 9, QStringLiteral("first")));
    dialog.add(chatText(2, 9, QStringLiteral("second")));
    dialog.add(chatText(3, FakeChatDialog::kMe, QStringLiteral("mine")));
    // With the messages in `stored` as well, the model can show them without waiting for a
    // refresh, so no skeleton is made.
    dialog.stored = dialog.held;
    open();
    EXPECT_EQ(view->skeleton(), nullptr);
    EXPECT_EQ(shownTexts(*view), (QStringList{"first", "second", "mine"}));
    EXPECT_EQ(view->title(), QStringLiteral("Tea Club"));
    EXPECT_EQ(view->subtitle(), QStringLiteral("3 members"));
    StreamController& stream = model->controller();
    int names = 0;
    for (StreamSlot slot = stream.oldestSlot(); slot <= stream.newestSlot(); ++slot) {
        auto* row = dynamic_cast<ChatMessageRow*>(view->stream()->childOf(slot));
        // Stricter than shownTexts: a slot without a message row fails here, because the row is
        // dereferenced next.
        ASSERT_NE(row, nullptr);
        names += row->showsName() ? 1 : 0;
        const bool own = row->section()->message().sender->uid == FakeChatDialog::kMe;
        // The view is 420 wide, so the middle is 210. Own bubbles must end right of it, and the
        // others, short enough here, must end at or before it.
        EXPECT_EQ(row->bubbleRect().right() > view->width() / 2, own)
            << "own messages on the right";
    }
    EXPECT_EQ(names, 1) << "one name above the run of Zed's two messages";
}

TEST_F(ChatPageWidgetTest, EnterInTheComposerSendsTheText) {
    dialog.add(chatText(1, 9, QStringLiteral("hello")));
    dialog.stored = dialog.held;
    open();
    view->composer().field().setFocus();
    // The keys go to the input field itself, so the text has to pass through the composer and the
    // model before the fake dialog records it in `sent`.
    QTest::keyClicks(&view->composer().field(), QStringLiteral("tea at five"));
    QTest::keyClick(&view->composer().field(), Qt::Key_Return);
    settleChatPage();
    EXPECT_EQ(dialog.sent, std::vector<QString>{QStringLiteral("tea at five")});
    EXPECT_TRUE(view->composerText().text().isEmpty());
}

TEST_F(ChatPageWidgetTest, ALinkedMessageIsCentredAnnouncedAndFlashed) {
    for (int i = 1; i <= 30; ++i) {
        dialog.add(
            chatText(i, i % 2 == 0 ? 9 : FakeChatDialog::kMe, QStringLiteral("message %1").arg(i)));
    }
    dialog.stored = dialog.held;
    QStringList toasts;
    ChatViewModel::Options options;
    // Message 5 has 25 newer ones below it, so the stream has to travel to centre it.
    options.locate = LocateTarget{5, SectionPlacement::center, true, std::nullopt};
    options.toast = [&](const QString& text) { toasts << text; };
    open(options);
    // Held as a shared pointer, so the highlight can be followed through the section whatever
    // happens to its row on the way.
    std::shared_ptr<MessageSection> target = model->sectionOf(5);
    ASSERT_NE(target, nullptr);
    // Let the stream fly there.
    for (int i = 0; i < 120 && model->locateTarget(); ++i) {
        // Each frame moves the flight on, and the events after it let the stream build the rows
        // that come into view. The limit of 120 turns a target never reached into a failure
        // instead of an endless loop.
        time.frame();
        settleChatPage();
    }
    ASSERT_FALSE(model->locateTarget()) << "the target was reached";
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Jumped to message")});
    EXPECT_EQ(target->highlight.value(), 1.0);
    // Counted from the arrival, the checks fall at 1490, 1600 and 1750 ms. The highlight holds
    // until 1500 and fades over the next 200, so the second check lands midway through the fade
    // and the third after its end.
    time.advance(1490ms);
    EXPECT_EQ(target->highlight.value(), 1.0) << "held at full strength for 1,500 ms";
    time.advance(110ms);
    EXPECT_GT(target->highlight.value(), 0.0);
    EXPECT_LT(target->highlight.value(), 1.0) << "fading";
    time.advance(150ms);
    EXPECT_EQ(target->highlight.value(), 0.0) << "gone after 1,700 ms";
}

TEST_F(ChatPageWidgetTest, ALocatedMessageStaysInTheMiddleWhenTheInsetsMove) {
    for (int i = 1; i <= 30; ++i) {
        dialog.add(
            chatText(i, i % 2 == 0 ? 9 : FakeChatDialog::kMe, QStringLiteral("message %1").arg(i)));
    }
    dialog.stored = dialog.held;
    ChatViewModel::Options options;
    options.locate = LocateTarget{5, SectionPlacement::center, false, std::nullopt};
    open(options);
    for (int i = 0; i < 120 && model->locateTarget(); ++i) {
        time.frame();
        settleChatPage();
    }
    ASSERT_FALSE(model->locateTarget()) << "the target was reached";
    // Looks the row up anew on each call, since the stream may have given the message another row
    // in between. It yields nothing when message 5 is not visible.
    const auto rowCentre = [&]() -> std::optional<double> {
        StreamController& stream = model->controller();
        for (StreamSlot slot = stream.oldestSlot(); slot <= stream.newestSlot(); ++slot) {
            auto* row = dynamic_cast<ChatMessageRow*>(view->stream()->childOf(slot));
            if (row && row->isVisible() && row->section() && row->section()->message().id == 5) {
                return row->geometry().center().y();
            }
        }
        return std::nullopt;
    };
    const std::optional<double> before = rowCentre();
    ASSERT_TRUE(before.has_value());

    // A 120-high banner comes under the bar: the visible middle moves 60 down, and so does the
    // located message.
    class TallBanner final : public QWidget {
    public:
        QSize sizeHint() const override { return {100, 120}; }
    };
    view->setSlot(ChatView::Slot::banner, new TallBanner);
    // The inset may take several frames to settle, so the second measurement waits until 60 have
    // run.
    for (int i = 0; i < 60; ++i) {
        time.frame();
        settleChatPage();
    }
    const std::optional<double> after = rowCentre();
    ASSERT_TRUE(after.has_value());
    // Widget geometry is in whole pixels, hence the slack of 4. A row that stayed put would give 0
    // and one pushed by the full banner 120, both well outside it.
    EXPECT_NEAR(*after - *before, 60, 4);
}

// Alice and Bob on the simulator, Alice's chat with Bob through the real widgets.
TEST(ChatPageLifetime, APageReleasedBeforeItsHostTakesItsViewAlong) {
    // A replaced chat lets go of its page at once while the screen stack deletes its entry
    // later: the view reads the page's model, so it must not outlive the page.
    ChatContext context;
    context.dialog = [](const QString&) -> std::unique_ptr<ChatDialog> {
        return std::make_unique<FakeChatDialog>();
    };
    auto host = std::make_unique<QWidget>();
    host->resize(420, 700);
    auto page = std::make_shared<ChatPage>(context, QStringLiteral("G-3"));
    page->onPush();
    // A QPointer turns null when its widget is destroyed, so the deletion can be observed without
    // touching freed memory.
    const QPointer<QWidget> presenter = page->buildPresenter(host.get());
    host->show();
    settleChatPage();
    ASSERT_FALSE(presenter.isNull());
    // This drops the test's reference to the page while the host still lives. The presenter can
    // then only have gone with the page, not as a child of the host.
    page.reset();
    EXPECT_TRUE(presenter.isNull());
    host.reset();
}

class ChatTwoClientsTest : public test::AliceAndBobTest {
protected:
    void SetUp() override {
        AliceAndBobTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it is checked
        // before the session is used.
        if (HasFatalFailure()) {
            return;
        }
        // Focus is set by hand, so the reading test does not depend on the window system giving
        // the test window focus.
        session().appFocused().setValue(true);
    }

    // The page's dialog is built on Alice's graph, so the page goes before the session is torn
    // down.
    void TearDown() override {
        host.reset(); // the screen's widget goes before the screen
        page.reset();
        bob.reset();
        SessionTest::TearDown();
    }

    // Returns the message id, by which the tests follow the message on both sides.
    std::int64_t bobSends(const QString& text) {
        return test::sendTextAs(bob->graph(), direct, text);
    }

    void openChat() {
        // The page takes the context when it is constructed, so the factory must be set before
        // that.
        context.dialog = [this](const QString& id) -> std::unique_ptr<ChatDialog> {
            return std::make_unique<AccountChatDialog>(graph().shared_from_this(), id);
        };
        page = std::make_shared<ChatPage>(context, direct);
        host = std::make_unique<QWidget>();
        host->resize(420, 700);
        test::showScreenIn(*page, *host);
    }

    // Valid only after openChat, as are the model and the page behind them.
    ChatView& view() { return *page->view(); }
    ChatViewModel& model() { return *page->model(); }

    ChatContext context;
    std::shared_ptr<ChatPage> page;
    std::unique_ptr<QWidget> host;
};

TEST_F(ChatTwoClientsTest, BobsMessagesEditsAndDeletionsApplyLiveAndReadingMarksThemSeen) {
    const std::int64_t stored = bobSends(QStringLiteral("stored before"));
    // Waits until Alice's client knows the message before the chat opens. The message then has to
    // show from stored history, not from a live update.
    ASSERT_TRUE(waitUntil([&] {
        DialogBloc* bloc = graph().dialogServices().dialogs.existingBloc(direct);
        return bloc && bloc->dialog().lastMessageId() >= stored;
    }));
    openChat();
    ASSERT_TRUE(waitUntil([&] { return shownTexts(view()).contains("stored before"); }, 20s))
        << "the stored history shows";

    // Sent with the page already open, so this one has to arrive as a live update.
    const std::int64_t live = bobSends(QStringLiteral("live one"));
    ASSERT_TRUE(waitUntil([&] { return shownTexts(view()).contains("live one"); }, 20s));

    // Bob edits it.
    auto& edits = bob->graph().services().get<PendingEditManager>();
    proto::Text edited;
    edited.setText(QStringLiteral("live one, edited"));
    // The edit is passed as a complete new content under the message's id, not as a change to the
    // old text.
    runTask(edits.addCaption(
        direct, live,
        proto::Content(proto::Content::Fields{.content = proto::ContentContentText{edited}})));
    ASSERT_TRUE(waitUntil([&] { return shownTexts(view()).contains("live one, edited"); }, 20s));
    ASSERT_TRUE(model().sectionOf(live)->message().stamp.editedAt) << "shown as edited";

    // Alice read what she sees: on Bob's side his messages turn seen.
    ASSERT_TRUE(waitUntil(
        [&] {
            // This reads Bob's own copy, so it passes only once Alice's reading has come back to
            // him. No step marks the chat read: her open, focused page has to do it. A higher id
            // also counts, as reading up to it covers this message.
            DialogBloc* bobs = bob->graph().dialogServices().dialogs.existingBloc(direct);
            return bobs && bobs->dialog().maxCheckedMessageId() >= live;
        },
        20s))
        << "alice at the newest end marks the chat read";

    // Bob deletes it for everyone.
    runTask(bob->graph().dialogServices().dialogs.blocFor(direct).deleteMessages({live}, true));
    ASSERT_TRUE(waitUntil([&] { return !shownTexts(view()).contains("live one, edited"); }, 20s));
    // The older message must remain, which shows that only the given id was deleted.
    EXPECT_TRUE(shownTexts(view()).contains("stored before"));
}

TEST_F(ChatTwoClientsTest, AlicesOwnMessageGoesFromSentToSeen) {
    openChat();
    ASSERT_TRUE(waitUntil([&] { return view().stream() != nullptr; }, 20s));
    view().composer().field().setFocus();
    QTest::keyClicks(&view().composer().field(), QStringLiteral("ping"));
    QTest::keyClick(&view().composer().field(), Qt::Key_Return);
    std::shared_ptr<MessageSection> mine;
    ASSERT_TRUE(waitUntil(
        [&] {
            // A message just sent may not have its id yet, so it is searched for by its text and
            // taken only once the id is there. The lookup through sectionOf then gives a shared
            // pointer that stays valid after the loop.
            for (StreamSection* s : model().controller().sections()) {
                auto* m = dynamic_cast<MessageSection*>(s);
                if (m && m->message().content.rich &&
                    m->message().content.rich->text() == QStringLiteral("ping") &&
                    m->message().id) {
                    mine = model().sectionOf(*m->message().id);
                }
            }
            // Bob's client may confirm receipt between two polls, so `delivered` is accepted along
            // with `sent`.
            return mine && (mine->status.value() == MessageStatus::sent ||
                            mine->status.value() == MessageStatus::delivered);
        },
        20s))
        << "confirmed by the service";
    const std::int64_t id = *mine->message().id;
    // Bob opens the chat and reads it.
    DialogBloc& bobs = bob->graph().dialogServices().dialogs.blocFor(direct);
    // Bob can mark the message read only after his client holds it.
    ASSERT_TRUE(waitUntil([&] { return bobs.held(id).has_value(); }, 20s));
    // The fixture focuses Alice's session alone, so Bob's has to be focused here.
    bob->session().appFocused().setValue(true);
    runTask(bobs.markRead(id));
    ASSERT_TRUE(waitUntil(
        [&] {
            // Looked up afresh on each poll, so a section replaced in the meantime does not leave
            // the test watching an old one.
            auto now = model().sectionOf(id);
            return now && now->status.value() == MessageStatus::seen;
        },
        20s));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
