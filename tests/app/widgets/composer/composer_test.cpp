/*
 * Checks the composer's editing behaviour by sending key, input method, mouse and context menu
 * events to a real widget and reading the result from the text controller. The fixture's `host()`
 * builds the window and the composer and routes submits, clipboard and menus into fixture members,
 * so it has to run before the helpers that reach the field. Text and formats live in the
 * controller, which tests also load directly to set a starting state. Several tests compare it
 * with the field's own document, since the two must stay equal.
 */
#include "app/core/design/design_colors.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/composer/composer_field.h"
#include "app/widgets/composer/composer_strips.h"
#include "app/widgets/rich_clipboard.h"
#include "tests/app/widgets/kit_test_support.h"

#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QRegularExpression>
#include <QTest>

#include <any>
#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;

namespace {
namespace TOVIK_UNITY_ID {

using Type = TextSpanDecorationType;

QList<UrlMatch> composerTestMatcher(const QString& text) {
    static const QRegularExpression host(QStringLiteral("[a-z0-9]+\\.(com|org)"));
    QList<UrlMatch> out;
    for (auto it = host.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        out.append({static_cast<int>(match.capturedStart()), static_cast<int>(match.capturedEnd()),
                    match.captured(), UrlMatchKind::web});
    }
    return out;
}

class ComposerTest : public ::testing::Test {
protected:
    void SetUp() override { designColors().setPalette(Palette::light()); }

    // Puts the composer in a fresh window and focuses its field. The submit, clipboard and menu
    // settings are always replaced by the fixture's own, while anything else the caller passes is
    // kept. The window owns the composer, so a second call would destroy the first one and leave
    // old references dangling.
    Composer& host(Composer::Settings settings = {}) {
        settings.onSubmit = [this] { ++submits; };
        settings.clipboard = &clipboard;
        settings.showMenu = [this](std::shared_ptr<const MenuLevel> level, QPoint) {
            shownMenu = std::move(level);
        };
        window = std::make_unique<QWidget>();
        window->resize(420, 200);
        composer = new Composer(controller, std::move(settings), window.get());
        composer->setGeometry(0, 0, 420, composer->sizeHint().height());
        showActive(*window);
        composer->field().setFocus();
        return *composer;
    }

    ComposerField& field() { return composer->field(); }

    // Sends a bare key press with no text and no release, which leaves the modifiers and the
    // auto-repeat flag fully in the test's hands. Use `QTest::keyClicks` where letters should be
    // typed.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
        QApplication::sendEvent(&field(), &down);
    }

    // Reads the menu captured last, so a menu must have been opened before; the pointer is null
    // until then.
    std::vector<QString> labels() const {
        std::vector<QString> out;
        for (const MenuAction& row : shownMenu->actions) {
            out.push_back(row.label);
        }
        return out;
    }

    QString clipboardText;
    // Reads and writes the string above in place of the system clipboard, so tests can set and
    // inspect the plain text.
    RichClipboard clipboard{
        {[this] { return clipboardText; }, [this](const QString& text) { clipboardText = text; }}};
    // The controller and the clipboard are declared before the window and therefore outlive the
    // composer, which uses both.
    ComposerTextController controller{composerTestMatcher};
    std::unique_ptr<QWidget> window;
    Composer* composer = nullptr;
    int submits = 0;
    std::shared_ptr<const MenuLevel> shownMenu;
};

TEST_F(ComposerTest, EnterSendsOnlyWhenSendingIsPossible) {
    host();
    press(Qt::Key_Return);
    EXPECT_EQ(submits, 0);
    EXPECT_EQ(controller.text(), QString()) << "no line break on an empty composer";

    QTest::keyClicks(&field(), QStringLiteral("hi"));
    EXPECT_EQ(controller.text(), QStringLiteral("hi"));
    // The submit callback only counts and leaves the text in place, so each of the three presses
    // finds something to send: Enter, its repeat and the keypad's Enter.
    press(Qt::Key_Return);
    press(Qt::Key_Return, Qt::NoModifier, true); // held Enter repeats
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(submits, 3);
    EXPECT_EQ(controller.text(), QStringLiteral("hi"));

    press(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(submits, 3);
    EXPECT_EQ(controller.text(), QStringLiteral("hi\n"));
}

// This test builds its own composer with `captionField` and doesn't call `host()`. A caption may
// be empty, so both the button and Enter send without text, which makes two.
TEST_F(ComposerTest, TheCaptionFieldSendsWithoutText) {
    QWidget page;
    page.resize(400, 120);
    int sent = 0;
    Composer* caption = captionField(
        controller, [&sent] { ++sent; }, Phrase(&AppLocalizations::addACaption), &clipboard, &page);
    caption->setGeometry(0, 0, 400, caption->sizeHint().height());
    showActive(page);
    EXPECT_FALSE(caption->attachButton());
    EXPECT_FALSE(caption->emojiButton());
    EXPECT_TRUE(caption->canSend());
    click(caption->sendButton());
    caption->field().setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&caption->field(), &enter);
    EXPECT_EQ(sent, 2);
    EXPECT_TRUE(controller.text().isEmpty());
}

TEST_F(ComposerTest, EnterDuringAnInputMethodCompositionDoesNotSend) {
    host();
    QTest::keyClicks(&field(), QStringLiteral("ok"));
    // The composed text is only a preview: the field shows it as composing while the controller
    // still holds "ok". Enter at this point belongs to the input method.
    QInputMethodEvent preedit(QStringLiteral("ni"), {});
    QApplication::sendEvent(&field(), &preedit);
    ASSERT_TRUE(field().isComposing());
    press(Qt::Key_Return);
    EXPECT_EQ(submits, 0);
    EXPECT_EQ(controller.text(), QStringLiteral("ok"));

    // An event with a commit string and no preview ends the composition. The text then reaches the
    // controller and Enter sends again.
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf16(u"你"));
    QApplication::sendEvent(&field(), &commit);
    EXPECT_FALSE(field().isComposing());
    EXPECT_EQ(controller.text(), QString::fromUtf16(u"ok你"));
    press(Qt::Key_Return);
    EXPECT_EQ(submits, 1);
}

TEST_F(ComposerTest, CommittedInputMethodTextIsNotCutAtTheCap) {
    host();
    // Three committed characters take the text from 1999 to 2002, past the cap, and all of them
    // are kept. Cutting them would drop part of what the input method has already finished.
    controller.load(Rich(QString(1999, u'a'), {}, QList<UrlMatch>{}));
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf16(u"你好吗"));
    QApplication::sendEvent(&field(), &commit);
    EXPECT_EQ(controller.text().size(), 2002);
    // The field must hold the same text as the controller, or later offsets into one would be
    // wrong in the other.
    EXPECT_EQ(field().documentText(), controller.text());
    // A typed letter over the cap is dropped from the field as well.
    QTest::keyClick(&field(), Qt::Key_B);
    EXPECT_EQ(controller.text().size(), 2002);
    EXPECT_EQ(field().documentText(), controller.text());
}

TEST_F(ComposerTest, FormatShortcutsToggleTheSelection) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Type type;
    };
    const Case cases[] = {
        {Qt::Key_B, Qt::ControlModifier, Type::bold},
        {Qt::Key_I, Qt::ControlModifier, Type::italic},
        {Qt::Key_U, Qt::ControlModifier, Type::underline},
        {Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier, Type::strikethrough},
        {Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier, Type::monospace},
    };
    host();
    for (const Case& c : cases) {
        // Loading the text again drops the format set by the case before, so each shortcut is
        // tested on plain text.
        controller.load(Rich(QStringLiteral("some text"), {}, QList<UrlMatch>{}));
        QTest::keyClick(&field(), Qt::Key_A, Qt::ControlModifier);
        // The whole of "some text" is nine characters. Without a full selection the shortcut would
        // only arm the format for the next letter, as the end of this test shows.
        ASSERT_EQ(controller.selection().end() - controller.selection().start(), 9);
        press(c.key, c.modifiers);
        EXPECT_TRUE(controller.isFormatted(c.type)) << static_cast<int>(c.type);
        EXPECT_EQ(controller.text(), QStringLiteral("some text")) << "the key types nothing";
    }
    // With a collapsed caret the format waits for the next letter.
    controller.clear();
    press(Qt::Key_B, Qt::ControlModifier);
    QTest::keyClicks(&field(), QStringLiteral("x"));
    EXPECT_EQ(controller.entities(),
              (TextSpanEntities{TextSpanEntity::decoration(0, 1, Type::bold)}));
}

TEST_F(ComposerTest, LinkKeyAsksOnlyOverASelectionThatCanCarryALink) {
    int asked = 0;
    // Stands in for opening the link screen: it counts the request and completes at once with an
    // empty result, which means cancelled. The text and its spans thus stay the same for the next
    // selection.
    host({.push = [&asked](vexo::ScreenPtr) {
        ++asked;
        vexo::ScreenResult cancelled;
        cancelled.complete(std::any());
        return cancelled;
    }});
    // The link covers "site" at 4 to 8 and the monospace span covers "here" at 9 to 13.
    controller.load(Rich(QStringLiteral("see site here"),
                         {TextSpanEntity::link(4, 8, QStringLiteral("https://site.org")),
                          TextSpanEntity::decoration(9, 13, Type::monospace)},
                         QList<UrlMatch>{}));
    const auto linkKeyOver = [this](qsizetype start, qsizetype end) {
        // Keeps the text and moves only the selection, so the loaded spans stay where they are.
        controller.setValue({controller.text(), {start, end}});
        press(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    };
    linkKeyOver(5, 5);   // collapsed, inside the link
    linkKeyOver(10, 12); // monospace, no link
    EXPECT_EQ(asked, 0);
    // "see" is plain text, and 3 to 6 takes in the space and the first two letters of the link.
    // Both may carry a link, so each asks once.
    linkKeyOver(0, 3);
    linkKeyOver(3, 6); // overlaps the link
    EXPECT_EQ(asked, 2);
}

TEST_F(ComposerTest, ContextMenuRows) {
    host();
    controller.load(Rich(QStringLiteral("abc"), {}, QList<UrlMatch>{}));
    const auto openMenu = [this] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                field().mapToGlobal(QPoint(5, 5)));
        // A right click reaches the field's viewport.
        QApplication::sendEvent(field().viewport(), &event);
    };
    // With "bc" selected the menu offers Cut, Copy and Format, but no Paste while the clipboard
    // has no text.
    controller.setValue({controller.text(), {1, 3}});
    openMenu();
    ASSERT_TRUE(shownMenu);
    EXPECT_EQ(labels(), (std::vector<QString>{"Cut", "Copy", "Select all", "Format"}));
    // Format sits in a group of its own and opens a submenu instead of acting directly.
    EXPECT_EQ(shownMenu->actions.back().group, 1);
    ASSERT_TRUE(shownMenu->actions.back().submenu);
    EXPECT_EQ(shownMenu->actions.back().submenu->actions.size(), 7u) << "five formats, Link, Clear";

    clipboardText = QStringLiteral("pasted");
    // A collapsed caret has nothing to cut, copy or format, so those rows go away and Paste comes
    // in first. Tapping row 0 below therefore pastes at offset 3, after "abc".
    controller.setValue({controller.text(), ComposerSelection::collapsed(3)});
    openMenu();
    EXPECT_EQ(labels(), (std::vector<QString>{"Paste", "Select all"}));
    shownMenu->actions[0].onTap();
    EXPECT_EQ(controller.text(), QStringLiteral("abcpasted"));
}

TEST_F(ComposerTest, RichCopyAndPasteRoundTrip) {
    host();
    controller.load(Rich(QStringLiteral("bold site"),
                         {TextSpanEntity::decoration(0, 4, Type::bold),
                          TextSpanEntity::link(5, 9, QStringLiteral("https://site.org"))},
                         QList<UrlMatch>{}));
    QTest::keyClick(&field(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&field(), Qt::Key_C, Qt::ControlModifier);
    // The plain text spells out the link's target in brackets. The paste below yields "bold site"
    // without it, so the formatted content must come from the rich copy and not from this string.
    EXPECT_EQ(clipboardText, QStringLiteral("bold site (https://site.org)"));
    // Moves the caret to the end and drops the selection; otherwise the paste would replace the
    // text it was copied from.
    QTest::keyClick(&field(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&field(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(controller.text(), QStringLiteral("bold sitebold site"));
    // The pasted spans are shifted by the nine characters before them: bold from 0 to 4 becomes 9
    // to 13, and the link from 5 to 9 becomes 14 to 18.
    EXPECT_EQ(controller.entities(),
              (TextSpanEntities{TextSpanEntity::decoration(0, 4, Type::bold),
                                TextSpanEntity::decoration(9, 13, Type::bold),
                                TextSpanEntity::link(5, 9, QStringLiteral("https://site.org")),
                                TextSpanEntity::link(14, 18, QStringLiteral("https://site.org"))}));

    // Cut takes the selection out through the controller.
    controller.setValue({controller.text(), {0, 9}});
    QTest::keyClick(&field(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(controller.text(), QStringLiteral("bold site"));
    EXPECT_EQ(field().documentText(), QStringLiteral("bold site"));
    // Only the second copy's bold and link remain.
    EXPECT_EQ(controller.entities().size(), 2u);
}

TEST_F(ComposerTest, UndoRemovesAConvertedLinkFirst) {
    host();
    // Typing the host and a space turns it into a link, which is an undo step of its own. The
    // first undo takes away just the link and leaves the text as typed; the second one changes the
    // text.
    QTest::keyClicks(&field(), QStringLiteral("example.com "));
    ASSERT_EQ(controller.links().size(), 1u);
    QTest::keyClick(&field(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(controller.links().empty());
    EXPECT_EQ(controller.text(), QStringLiteral("example.com "));
    QTest::keyClick(&field(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(controller.text(), QStringLiteral("example.com ")) << "then the field's own undo";
    EXPECT_EQ(field().documentText(), controller.text());
}

TEST_F(ComposerTest, AttachmentToggleFoldsAwayWhileTyping) {
    bool panelOpen = false;
    host({.onToggleMediaPanel = [&panelOpen] { panelOpen = !panelOpen; }});
    ASSERT_TRUE(composer->attachButton());
    // `host()` has focused the field, so the focus is dropped first to see the button in its
    // resting state.
    composer->field().clearFocus();
    EXPECT_TRUE(composer->attachShown());
    composer->field().setFocus();
    QTest::keyClicks(&field(), QStringLiteral("a"));
    EXPECT_FALSE(composer->attachShown());
    // The panel state is set directly, without going through the toggle callback. An open panel
    // outweighs typing, since the button is then what closes it.
    composer->setMediaPanelOpen(true);
    EXPECT_TRUE(composer->attachShown()) << "a cross while the panel is open";
}

TEST_F(ComposerTest, SendButtonLooksAndTaps) {
    host();
    // The field is still empty, so the click must not submit; one letter is enough to allow it.
    click(composer->sendButton());
    EXPECT_EQ(submits, 0);
    QTest::keyClicks(&field(), QStringLiteral("x"));
    click(composer->sendButton());
    EXPECT_EQ(submits, 1);
}

TEST_F(ComposerTest, EditStripShowsTheEditedMessageAndLeavesEditMode) {
    host();
    controller.editingMedia.setValue(
        EditingMedia{QStringLiteral("[Photo]"), std::nullopt, EditingMediaKind::image});
    controller.editing.setValue(QStringLiteral("a caption"));
    controller.load(Rich(QStringLiteral("a caption"), {}, QList<UrlMatch>{}));
    // `isVisibleTo` asks whether the strip would show within the window, so the answer doesn't
    // depend on the window itself being on screen.
    ASSERT_TRUE(composer->editStrip()->isVisibleTo(window.get()));
    // The media label and the caption are joined by a middle dot. Without media, as in the next
    // check, the label is the text alone.
    EXPECT_EQ(composer->editStrip()->label(), QString::fromUtf16(u"[Photo] · a caption"));
    EXPECT_EQ(composerEditLabel(std::nullopt, QStringLiteral("text only")),
              QStringLiteral("text only"));
    // Closing the strip does more than hide it: the editing value is reset and the loaded text is
    // cleared, so the old caption can't be sent as a new message.
    click(composer->editStrip()->closeButton());
    EXPECT_FALSE(controller.editing.value());
    EXPECT_TRUE(controller.text().isEmpty());
    EXPECT_FALSE(composer->editStrip()->isVisibleTo(window.get()));
}

} // namespace TOVIK_UNITY_ID
} // namespace
