// The chat screen's composer side over a dialog in memory: the suggestions follow the field's
// focus and take mouse clicks, and a failed edit is reported only while its message is held.

#include "app/l10n/current_l10n.h"
#include "app/models/stream/section_kinds.h"
#include "app/pages/chat/chat_composer_controller.h"
#include "app/pages/chat/chat_composing.h"
#include "app/pages/chat/chat_page.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/composer/suggestion_panel.h"
#include "tests/app/models/chat/fake_chat_dialog.h"
#include "tests/app/widgets/kit_test_support.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;

// Zed is listed before Ana, so a single row for "@a" shows that the list was filtered rather than
// cut to its first entry. The empty command list leaves members as the only thing this source can
// offer.
class ControllerTestPeople final : public ComposerSuggestionSource {
public:
    std::vector<std::shared_ptr<Member>> knownMembers() const override {
        MemberOptions zed;
        zed.nickname = QStringLiteral("Zed");
        MemberOptions ana;
        ana.nickname = QStringLiteral("Ana");
        return {std::make_shared<Member>(9, QStringLiteral("zed"), zed),
                std::make_shared<Member>(10, QStringLiteral("ana"), ana)};
    }
    std::vector<proto::BotCommand> commands() const override { return {}; }
};

class ChatComposerControllerTest : public ::testing::Test {
protected:
    // The model has to exist before the view, which takes it by reference. Focus is given last,
    // after the window has been shown and made active, because the field reports focus only in an
    // active window.
    void SetUp() override {
        context.toast = [this](const QString& text) { toasts << text; };
        context.composing = [this](const QString&) {
            auto composing = std::make_unique<ChatComposing>();
            composing->suggestions = std::make_unique<ControllerTestPeople>();
            // Sending ends in a vector here, so a test reads the exact request the composer built,
            // entities included.
            composing->send.enqueue = [this](EnqueueMessage request) {
                enqueued.push_back(std::move(request));
            };
            composing->editFailures = &editErrors;
            // The exchange hands over the failed id and leaves nullopt behind, so one failure can
            // be taken once, and a test sees that it was taken by looking at failedEdit.
            composing->takeEditFailure = [this] { return std::exchange(failedEdit, std::nullopt); };
            composing->holds = [this](std::int64_t id) { return dialog.find(id) != nullptr; };
            return composing;
        };
        model = std::make_unique<ChatViewModel>(dialog);
        model->start();
        window = std::make_unique<QWidget>();
        window->resize(420, 700);
        view = new ChatView(
            *model, dialog, context, [] {}, window.get());
        view->setGeometry(window->rect());
        // A second focusable widget in the same window lets the composer lose focus while the
        // window itself stays active.
        other = new QLineEdit(window.get());
        other->setGeometry(0, 0, 10, 10);
        showActive(*window);
        model->setActive(true);
        field().setFocus();
    }

    // The view is a child of the window and refers to the model, so the window goes first. The
    // other order would leave the view with a dangling reference while it is destroyed.
    void TearDown() override {
        window.reset();
        model.reset();
    }

    ComposerField& field() { return view->composer().field(); }
    // Asked for anew on each call, since the panel comes and goes with the focus; nullptr means no
    // list is open. Don't keep the pointer across a focus change.
    ComposerSuggestionPanel* panel() { return view->composing().suggestionPanel(); }

    FakeTime time;
    FakeChatDialog dialog;
    ChatContext context;
    vexo::PublicEmitter editErrors;
    std::optional<std::int64_t> failedEdit;
    std::vector<EnqueueMessage> enqueued;
    QStringList toasts;
    std::unique_ptr<ChatViewModel> model;
    std::unique_ptr<QWidget> window;
    ChatView* view = nullptr;
    QLineEdit* other = nullptr;
};

TEST_F(ChatComposerControllerTest, SuggestionsFollowTheFieldsFocusAndTakeAClick) {
    QTest::keyClicks(&field(), QStringLiteral("hi @a"));
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->rowCount(), 1) << "only ana's names hold an a";

    other->setFocus();
    EXPECT_EQ(panel(), nullptr) << "an unfocused composer offers nothing";
    field().setFocus();
    ASSERT_NE(panel(), nullptr) << "focus back: the pending fragment offers again";

    SuggestionRow* row = panel()->row(0);
    ASSERT_NE(row, nullptr);
    click(*row);
    EXPECT_EQ(view->composerText().text(), QStringLiteral("hi @ana "));
    EXPECT_TRUE(field().hasFocus()) << "a click on a row leaves the focus in the field";
    // The test body doesn't return to an event loop, so pending deferred deletes are run by hand
    // before the panel is looked up again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(panel(), nullptr);

    // The composer holds "hi @ana " with a trailing space, and the queued text has lost it. The
    // one entity covers "@ana": it starts after the three characters of "hi " and is four long.
    QTest::keyClick(&field(), Qt::Key_Return);
    ASSERT_EQ(enqueued.size(), 1u);
    const auto& text = std::get<EnqueueText>(enqueued.front().kind);
    EXPECT_EQ(text.text, QStringLiteral("hi @ana"));
    ASSERT_EQ(text.entities.size(), 1u);
    EXPECT_EQ(text.entities.front().offset(), 3);
    EXPECT_EQ(text.entities.front().length(), 4);
}

TEST_F(ChatComposerControllerTest, AFailedEditIsReportedOnlyWhileItsMessageIsHeld) {
    // Only id 5 is put in the dialog, so the holds callback answers true for 5 and false for 77.
    dialog.add(chatText(5, 9, QStringLiteral("held")));
    struct Case {
        std::int64_t failed;
        bool toast;
    };
    for (const Case c : {Case{5, true}, Case{77, false}}) {
        toasts.clear();
        failedEdit = c.failed;
        editErrors.notifyListeners();
        EXPECT_FALSE(failedEdit) << "the failure is taken either way";
        EXPECT_EQ(toasts, c.toast ? QStringList{l10n().couldntEditMessage()} : QStringList{})
            << c.failed;
    }
}

TEST_F(ChatComposerControllerTest, TheComposerAreaGrowsWithItsLinesAndKeepsItsBottom) {
    const QRect before = view->composerArea();
    QTest::keyClicks(&field(), QStringLiteral("one"));
    // Shift+Enter adds a second line instead of sending, which is what makes the composer taller.
    QTest::keyClick(&field(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&field(), QStringLiteral("two"));
    EXPECT_EQ(view->composerArea(), before) << "the growth starts at the next frame";
    // Advances the fake clock past the growth, then delivers posted events so the geometry read
    // next is settled. With the bottom edge unchanged, the larger height means the top edge moved
    // up.
    runFrames(time, std::chrono::milliseconds(400));
    QCoreApplication::sendPostedEvents();
    EXPECT_GT(view->composerArea().height(), before.height());
    EXPECT_EQ(view->composerArea().bottom(), before.bottom());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
