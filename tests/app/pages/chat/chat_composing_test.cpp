// The chat screen's composer against the gateway simulator: alice sends, replies, edits,
// mentions, picks bot commands and emoji through the real widgets, and bob's client (or the
// bot dialog) receives what she meant.

#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/core/platform/device.h"
#include "app/core/records/record_extensions.h"
#include "app/models/emoji/emoji_catalog.h"
#include "app/models/emoji/emoji_recents.h"
#include "app/models/keyboard.h"
#include "app/models/stream/section_kinds.h"
#include "app/pages/chat/account_chat_dialog.h"
#include "app/pages/chat/chat_composer_controller.h"
#include "app/pages/chat/chat_composing.h"
#include "app/pages/chat/chat_page.h"
#include "app/shell/account_wiring.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/composer/composer_strips.h"
#include "app/widgets/composer/suggestion_list.h"
#include "app/widgets/composer/suggestion_panel.h"
#include "app/widgets/emoji/emoji_keyboard.h"
#include "app/widgets/search_field.h"
#include "shared/proto/messages/message_content.h"
#include "tests/app/core/dialogs/dialogs_test_support.h"
#include "tests/app/core/session/session_test_support.h"
#include "tests/app/pages/chat/chat_screen_window.h"
#include "tests/app/shell/alice_and_bob_fixture.h"
#include "tests/app/widgets/kit_test_support.h"
#include "vexo/src/core/app_lifecycle.h"
#include "vexo/src/window/x_keyboard.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::runTask;
using test::waitUntil;

// The text part of a stored message's content (its caption for media).
std::optional<proto::Text> composingStoredText(const proto::Message& message) {
    // Gives nullopt both for bytes that can't be read as content and for content other than
    // ContentContentText, so the searches built on this pass over such messages instead of
    // failing.
    const std::optional<proto::Content> content = proto::contentOf(message.content().toByteArray());
    if (!content) {
        return std::nullopt;
    }
    if (const auto* text = std::get_if<proto::ContentContentText>(&content->content())) {
        return text->text;
    }
    return std::nullopt;
}

// A flat copy of an entity whose defaulted equality lets a whole vector be compared in one
// expectation. A bold word of four letters after six characters is {6, 4, bold, nullopt}.
struct ComposingEntityShape {
    int offset;
    int length;
    std::optional<proto::TextEntityDecoration> decoration;
    std::optional<std::int32_t> mention;
    bool operator==(const ComposingEntityShape&) const = default;
};

// Keeps the entities in their order. One that is neither a decoration nor a mention still adds a
// shape with both fields empty, so an unexpected entity makes a comparison fail rather than
// vanish.
std::vector<ComposingEntityShape> composingShapesOf(const proto::Text& text) {
    std::vector<ComposingEntityShape> shapes;
    for (const proto::TextEntity& entity : text.entities()) {
        ComposingEntityShape shape{entity.offset(), entity.length(), std::nullopt, std::nullopt};
        if (const auto* d = std::get_if<proto::TextEntityEntityDecoration>(&entity.entity())) {
            shape.decoration = d->decoration;
        } else if (const auto* m = std::get_if<proto::TextEntityEntityMention>(&entity.entity())) {
            shape.mention = m->mention.uid();
        }
        shapes.push_back(shape);
    }
    return shapes;
}

class ChatComposingTest : public test::AliceAndBobTest {
protected:
    void SetUp() override {
        AliceAndBobTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so it is checked
        // here before the session is used.
        if (HasFatalFailure()) {
            return;
        }
        session().appFocused().setValue(true);
        screen.resize(420, 900);
    }

    void TearDown() override {
        host.reset(); // the screen's widget goes before the screen
        page.reset();
        bob.reset();
        SessionTest::TearDown();
    }

    // Has to run before view(), field() or composing(), which go through the page made here. The
    // context is filled before the page is built from it. The stream may appear some time after
    // the screen is shown, so it is awaited before the field gets the focus that typed keys need.
    void openChat(const QString& dialogId) {
        context.dialog = [this](const QString& id) -> std::unique_ptr<ChatDialog> {
            return std::make_unique<AccountChatDialog>(graph().shared_from_this(), id);
        };
        context.composing = [this](const QString& id) {
            return accountChatComposing(graph().shared_from_this(), id);
        };
        context.keyboard = &keyboard;
        context.toast = [this](const QString& text) { toasts << text; };
        page = std::make_shared<ChatPage>(context, dialogId);
        host = std::make_unique<QWidget>();
        host->resize(420, 760);
        test::showScreenIn(*page, *host);
        ASSERT_TRUE(waitUntil([&] { return view().stream() != nullptr; }, 20s));
        field().setFocus();
        ASSERT_TRUE(field().hasFocus());
    }

    ChatView& view() { return *page->view(); }
    ComposerField& field() { return view().composer().field(); }
    ChatComposerController& composing() { return view().composing(); }

    void type(const QString& text) { QTest::keyClicks(&field(), text); }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&field(), static_cast<Qt::Key>(key), modifiers);
    }

    // The section of a held message with this text, once it shows.
    std::shared_ptr<MessageSection> shownSection(const QString& text, bool confirmed = true) {
        std::shared_ptr<MessageSection> found;
        // The result of the wait is dropped on purpose: after 20 seconds without a match the
        // pointer is still null, and callers assert on it.
        waitUntil(
            [&] {
                for (StreamSection* s : page->model()->controller().sections()) {
                    // Sections that aren't messages give a null cast and are skipped. With
                    // confirmed set, a message that has no id yet is skipped too, so the wait goes
                    // on until the id is there for a reply or an edit to refer to.
                    auto* m = dynamic_cast<MessageSection*>(s);
                    if (m && m->message().content.rich &&
                        m->message().content.rich->text() == text &&
                        (!confirmed || m->message().id)) {
                        // The list yields raw pointers; looking the section up again by id gives
                        // shared ownership, so a test can hold it while the stream changes.
                        found = page->model()->sectionOf(*m->message().id);
                        return found != nullptr;
                    }
                }
                return false;
            },
            20s);
        return found;
    }

    // Bob's copy of the message with this text in a dialog, once it arrived.
    std::optional<proto::Message> bobsCopy(const QString& dialogId,
                                           const std::function<bool(const proto::Text&)>& match) {
        std::optional<proto::Message> found;
        waitUntil(
            [&] {
                // Reads bob's own graph, not alice's, so a match shows that the message travelled
                // through the gateway. The messages are read again on each poll, and the match is
                // copied out because the list can change afterwards.
                DialogBloc& bloc = bob->graph().dialogServices().dialogs.blocFor(dialogId);
                for (const proto::Message& message : bloc.messages()) {
                    const std::optional<proto::Text> text = composingStoredText(message);
                    if (text && match(*text)) {
                        found = message;
                        return true;
                    }
                }
                return false;
            },
            20s);
        return found;
    }

    // Returns the first group in alice's list, or nullopt while none is there, so a caller can
    // poll it until the dialogs have arrived.
    std::optional<QString> groupDialogId() {
        for (const auto& dialog : graph().dialogServices().dialogs.dialogs()) {
            if (proto::isGroup(*dialog)) {
                return dialog->dialogId();
            }
        }
        return std::nullopt;
    }

    // The order of these members matters: the device uses the screen, the insets and the
    // lifecycle, and the keyboard uses the tracker and the device. Members are built from top to
    // bottom and destroyed in reverse, so each one outlives those that refer to it.
    QWindow screen;
    vexo::XKeyboard tracker{vexo::KeyboardFunctions{}}; // a desktop: no on-screen keyboard
    vexo::XInsets insets{[] { return vexo::EdgeInsets{}; }};
    vexo::ManualAppLifecycle lifecycle;
    Device device{[this] { return &screen; }, insets, lifecycle};
    QTemporaryDir recentsDir;
    // The recents are kept in a temporary directory of this fixture, so glyphs used in another
    // test or by the person running it can't appear in the list.
    Keyboard keyboard{tracker, device,
                      std::make_unique<EmojiRecents>(
                          [this]() -> std::optional<QString> { return recentsDir.path(); })};

    ChatContext context;
    std::shared_ptr<ChatPage> page;
    std::unique_ptr<QWidget> host;
    QStringList toasts;
};

TEST_F(ChatComposingTest, EnterSendsFormattedTextAReplyAndAnEditThatBobReceives) {
    const QString direct = directDialogOf("alice", "bob");
    openChat(direct);

    // Enter on an empty composer sends nothing; "plain " and a bold word go out with Enter.
    press(Qt::Key_Return);
    type(QStringLiteral("plain "));
    // Nothing is selected at this point, so the shortcut sets the style for the text typed next
    // and leaves "plain " as it was.
    press(Qt::Key_B, Qt::ControlModifier);
    type(QStringLiteral("bold"));
    press(Qt::Key_Return);
    EXPECT_TRUE(view().composerText().text().isEmpty()) << "the composer clears on send";
    const auto formatted = bobsCopy(
        direct, [](const proto::Text& t) { return t.text() == QStringLiteral("plain bold"); });
    ASSERT_TRUE(formatted) << "bob receives the message";
    // "plain " takes offsets 0 to 5, so the bold word starts at 6 and is 4 long.
    EXPECT_EQ(composingShapesOf(*composingStoredText(*formatted)),
              (std::vector<ComposingEntityShape>{
                  {6, 4, proto::TextEntityDecoration::bold, std::nullopt}}));

    // Alice replies to her own sent message.
    const std::shared_ptr<MessageSection> sent = shownSection(QStringLiteral("plain bold"));
    // The section is taken only once its message has an id, since the reply is compared with that
    // id and the edit is later looked up by it.
    ASSERT_TRUE(sent);
    view().startReply(*sent);
    ASSERT_TRUE(view().composer().replyStrip()->isVisible());
    ASSERT_TRUE(field().hasFocus()) << "a reply gives the composer focus";
    type(QStringLiteral("answer"));
    // Qt reports the keypad's Enter as Key_Enter and the main one as Key_Return; using this one
    // here covers both keys as a way to send.
    press(Qt::Key_Enter);
    const auto reply =
        bobsCopy(direct, [](const proto::Text& t) { return t.text() == QStringLiteral("answer"); });
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->repliedMessageId(), *sent->message().id) << "bob's copy carries the reply";
    EXPECT_FALSE(view().composer().replyStrip()->isVisible());

    // Alice edits the first message: the strip shows, the text is loaded, the edit reaches bob.
    view().startEdit(*sent);
    ASSERT_TRUE(view().composer().editStrip()->isVisible());
    EXPECT_EQ(view().composerText().text(), QStringLiteral("plain bold"));
    // Selects the loaded text so that typing replaces it. Without this the new words would be
    // added to "plain bold".
    press(Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("fixed text"));
    press(Qt::Key_Return);
    EXPECT_FALSE(view().composer().editStrip()->isVisible()) << "the send ends the edit";
    // Looks bob's message up by its id rather than by text, which shows that the existing message
    // changed and no second one was sent. While bob doesn't hold it or still has the old text, the
    // poll goes on.
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::optional<proto::Message> held =
                bob->graph().dialogServices().dialogs.blocFor(direct).held(*sent->message().id);
            const std::optional<proto::Text> text =
                held ? composingStoredText(*held) : std::nullopt;
            return text && text->text() == QStringLiteral("fixed text");
        },
        20s))
        << "bob sees the edit";
}

TEST_F(ChatComposingTest, BlankTextSendsNothingAndNeverEditsAMessageToEmpty) {
    const QString direct = directDialogOf("alice", "bob");
    openChat(direct);
    type(QStringLiteral("keep me"));
    press(Qt::Key_Return);
    const std::shared_ptr<MessageSection> sent = shownSection(QStringLiteral("keep me"));
    ASSERT_TRUE(sent);
    // The baseline is counted after "keep me" has been confirmed, so what the later steps add can
    // be measured against it.
    const std::size_t held = graph().dialogServices().dialogs.blocFor(direct).messages().size();

    type(QStringLiteral("   "));
    press(Qt::Key_Return);
    EXPECT_TRUE(view().composerText().text().isEmpty()) << "spaces only: cleared, not sent";

    // Starting the edit loads "keep me" into the field; selecting all, deleting and typing two
    // spaces leaves only blanks while the edit is still active, and that is the state being
    // submitted.
    view().startEdit(*sent);
    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_Backspace);
    type(QStringLiteral("  "));
    press(Qt::Key_Return);
    EXPECT_FALSE(view().composer().editStrip()->isVisible()) << "the blank submit clears";

    // A later message is the only one that went out after the first.
    type(QStringLiteral("after"));
    press(Qt::Key_Return);
    ASSERT_TRUE(shownSection(QStringLiteral("after")));
    // That nothing was sent can't be awaited directly, so "after" serves as a marker: once it is
    // confirmed, the count may have grown by one only. If the spaces had gone out as a message, it
    // would be held + 2.
    EXPECT_EQ(graph().dialogServices().dialogs.blocFor(direct).messages().size(), held + 1);
    const std::optional<proto::Text> stored = composingStoredText(
        *graph().dialogServices().dialogs.blocFor(direct).held(*sent->message().id));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->text(), QStringLiteral("keep me")) << "an empty edit changes nothing";
}

TEST_F(ChatComposingTest, AtInAGroupOffersMembersAndTheKeyboardPicksOne) {
    std::optional<QString> group;
    // The group may reach alice's list after the test starts, so each poll assigns the lookup to
    // group and tests that same value.
    ASSERT_TRUE(waitUntil([&] { return (group = groupDialogId()).has_value(); }, 20s));
    openChat(*group);
    const std::int32_t bobUid = uidOf("bob");

    type(QStringLiteral("hi @"));
    // An "@" with nothing after it is enough to open the list. The wait allows for members that
    // aren't at hand the moment the key is pressed.
    ASSERT_TRUE(waitUntil([&] { return composing().suggestionPanel() != nullptr; }, 20s));
    ComposerSuggestionPanel* panel = composing().suggestionPanel();
    EXPECT_LE(panel->rowCount(), ComposerSuggestions::kMaxMembers);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_LE(panel->geometry().bottom(), view().composerArea().top())
        << "the list stands above the composer";

    // Down until bob's row is highlighted (the arrows wrap), then Enter takes it.
    const auto highlightedUid = [&] {
        // Reads the members and the highlighted row afresh on each call, since both can change
        // between key presses. A row index is also the member's index; one past the end gives -1,
        // which matches no expected uid.
        const std::vector<std::shared_ptr<Member>> members =
            composing().suggestions().mentionMembers();
        const int index = composing().suggestionPanel()->highlighted();
        return index < static_cast<int>(members.size()) ? members[index]->uid : -1;
    };
    EXPECT_EQ(composing().suggestionPanel()->highlighted(), 0) << "the first row starts it";
    // Up from row 0 wraps to the last row, so with four rows the highlight goes from 0 to 3.
    press(Qt::Key_Up);
    EXPECT_EQ(composing().suggestionPanel()->highlighted(),
              composing().suggestionPanel()->rowCount() - 1);
    // The highlight starts on the last row, so the first Down wraps to row 0 and the remaining
    // five can reach row 5. The bound keeps the loop from circling forever when bob isn't offered,
    // and the assertion after it tells the two endings apart.
    for (int i = 0; i < 6 && highlightedUid() != bobUid; ++i) {
        press(Qt::Key_Down);
    }
    ASSERT_EQ(highlightedUid(), bobUid) << "bob is among the offered members";
    // While the list is open Enter belongs to it: it replaces the "@" with the name and a space,
    // and the text stays in the composer instead of being sent.
    press(Qt::Key_Return);
    EXPECT_EQ(view().composerText().text(), QStringLiteral("hi @bob "));
    EXPECT_EQ(composing().suggestionPanel(), nullptr) << "choosing closes the list";

    // Escape closes a list without choosing; Enter then sends.
    type(QStringLiteral("and @ca"));
    ASSERT_TRUE(waitUntil([&] { return composing().suggestionPanel() != nullptr; }, 5s));
    press(Qt::Key_Escape);
    EXPECT_EQ(composing().suggestionPanel(), nullptr);
    EXPECT_EQ(view().composerText().text(), QStringLiteral("hi @bob and @ca"));
    // With the list closed by Escape, the same key sends again.
    press(Qt::Key_Return);

    const auto received = bobsCopy(
        *group, [](const proto::Text& t) { return t.text() == QStringLiteral("hi @bob and @ca"); });
    ASSERT_TRUE(received);
    // The text holds two "@" words but one entity: "@bob" starts after the three characters of "hi
    // " and is four long. "@ca" was never chosen from the list, so it has none.
    EXPECT_EQ(composingShapesOf(*composingStoredText(*received)),
              (std::vector<ComposingEntityShape>{{3, 4, std::nullopt, bobUid}}))
        << "the mention entity reaches bob; the typed one is plain text";
}

TEST_F(ChatComposingTest, SlashInABotChatOffersItsCommandsAndAChosenOneIsMarkedOnSend) {
    const QString botChat = directDialogOf("alice", "helper");
    openChat(botChat);

    type(QStringLiteral("/"));
    // Waits for the row count and not merely for a panel, because the list could open before it
    // has its final rows. Each poll checks the pointer first, as there may be no panel yet.
    ASSERT_TRUE(waitUntil(
        [&] {
            return composing().suggestionPanel() && composing().suggestionPanel()->rowCount() == 3;
        },
        20s))
        << "every command of the bot";
    ASSERT_NE(composing().suggestionPanel()->commandList(), nullptr);
    EXPECT_EQ(composing().suggestionPanel()->mentionList(), nullptr);

    // "E" matches anywhere and in any case: help and weather.
    type(QStringLiteral("E"));
    ASSERT_TRUE(waitUntil(
        [&] {
            return composing().suggestionPanel() && composing().suggestionPanel()->rowCount() == 2;
        },
        5s));
    // The highlight starts on the first of the two rows, help, so one Down moves it to weather.
    // Tab then replaces the whole typed "/E" with the command and a space.
    press(Qt::Key_Down);
    press(Qt::Key_Tab);
    EXPECT_EQ(view().composerText().text(), QStringLiteral("/weather "));
    EXPECT_TRUE(field().hasFocus()) << "Tab chose, it did not move the focus";
    type(QStringLiteral("Paris"));
    press(Qt::Key_Return);

    // Searches alice's own copy of the bot dialog, where the sent message appears with its
    // entities. It is copied out so it stays valid after the poll.
    std::optional<proto::Message> mine;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const proto::Message& m :
                 graph().dialogServices().dialogs.blocFor(botChat).messages()) {
                const std::optional<proto::Text> text = composingStoredText(m);
                if (text && text->text() == QStringLiteral("/weather Paris")) {
                    mine = m;
                    return true;
                }
            }
            return false;
        },
        20s));
    // "/weather" is 8 characters with its slash, so the mark covers offsets 0 to 7 and leaves out
    // the space and the argument.
    EXPECT_EQ(composingShapesOf(*composingStoredText(*mine)),
              (std::vector<ComposingEntityShape>{
                  {0, 8, proto::TextEntityDecoration::botCommand, std::nullopt}}));

    // The same text typed by hand carries no mark.
    type(QStringLiteral("/help me"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const proto::Message& m :
                 graph().dialogServices().dialogs.blocFor(botChat).messages()) {
                const std::optional<proto::Text> text = composingStoredText(m);
                if (text && text->text() == QStringLiteral("/help me")) {
                    // A message found with entities returns false, so the wait runs out and the
                    // assertion fails, just as it does when the message never appears.
                    return text->entities().empty();
                }
            }
            return false;
        },
        20s));
}

TEST_F(ChatComposingTest, TheEmojiPanelOpensUnderTheComposerAndAClickedGlyphGoesToTheCaret) {
    const QString direct = directDialogOf("alice", "bob");
    openChat(direct);
    type(QStringLiteral("ab"));
    // Puts the caret between the two letters, so a glyph added at the end of the text would be
    // told apart from one inserted at the caret.
    press(Qt::Key_Left);
    const QRect composerBefore = view().composerArea();

    ComposerGlyphButton* toggle = view().composer().emojiButton();
    ASSERT_NE(toggle, nullptr);
    test::click(*toggle);
    ASSERT_TRUE(keyboard.emojiShown());
    ChatEmojiKeyboard* panel = composing().emojiPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->height(), static_cast<int>(Keyboard::kDefaultCompactHeight));
    // QRect::bottom() is the last row inside the rectangle, top + height - 1. In a view 760 high
    // the panel therefore ends at 759, and the composer's bottom plus one is the panel's first
    // row.
    EXPECT_EQ(panel->geometry().bottom(), view().height() - 1) << "at the bottom of the screen";
    EXPECT_EQ(view().composerArea().bottom() + 1, panel->geometry().top())
        << "the composer stands on the panel";
    // The composer moves up by exactly the panel's height.
    EXPECT_EQ(view().composerArea().top(),
              composerBefore.top() - static_cast<int>(Keyboard::kDefaultCompactHeight));
    EXPECT_TRUE(view().composer().emojiPanelShown()) << "the toggle shows the keyboard glyph";

    ASSERT_TRUE(waitUntil([&] { return panel->hasCatalog(); }, 10s));
    // The panel having its catalog isn't relied on for the direct read of EmojiCatalog::loaded()
    // below; running the load to its end here makes sure there is something to read.
    test::runTask(EmojiCatalog::load());
    const QString people = emojiSegmentText(EmojiSegment::people);
    // Cell 0 of the people group and the first glyph of that same group are the same emoji, so the
    // expected text comes from the catalog and doesn't depend on which glyph leads it.
    const auto cell = panel->grid()->cellRect(people, 0);
    ASSERT_TRUE(cell);
    const QString glyph = EmojiCatalog::loaded()->group(EmojiSegment::people)->glyphs.front();
    // The cell is given in the grid's coordinates while the click is made in the host's, so its
    // center is mapped from one to the other first.
    test::clickIn(*host, panel->grid()->mapTo(host.get(), cell->center().toPoint()));
    EXPECT_EQ(view().composerText().text(), QStringLiteral("a") + glyph + QStringLiteral("b"))
        << "inserted at the caret";

    // The toggle closes the panel and gives the composer its place and focus back.
    test::click(*toggle);
    EXPECT_FALSE(keyboard.emojiShown());
    // The keyboard reports the emoji as hidden right after the click, but the panel widget may go
    // a little later, so its removal is awaited before the composer's place is compared with the
    // saved one.
    ASSERT_TRUE(waitUntil([&] { return composing().emojiPanel() == nullptr; }, 5s));
    EXPECT_EQ(view().composerArea(), composerBefore);
    EXPECT_TRUE(field().hasFocus());

    // Sending records the glyph as recently used.
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil(
        [&] {
            // The list is checked for being empty first, because front() on an empty Qt list is
            // undefined. The poll allows for the recents being updated some time after the send.
            return !keyboard.recents().glyphs().isEmpty() &&
                   keyboard.recents().glyphs().front() == glyph;
        },
        10s));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
