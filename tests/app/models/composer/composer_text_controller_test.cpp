/*
 * Checks the composer's text model: how an edit is worked out from two texts, and how bold runs,
 * links and mentions follow it. Tests load a starting text, then act as the text field does,
 * handing the controller a complete new text and selection through setValue, or call its commands
 * for pasting, formatting and linking. The controller must infer what changed, shift or drop
 * entities, and ask the matcher for addresses when one may be finished. Ranges are half-open and
 * count UTF-16 code units, whereas the length cap counts graphemes.
 */
#include "app/models/composer/composer_text_controller.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using Type = TextSpanDecorationType;

// Finds bare host names under .com and .org, and counts how often it was asked.
struct CountingMatcher {
    // Shared because the lambda from function() captures a copy of the pointer: calls made inside
    // the controller are then visible to the test through its own matcher.
    std::shared_ptr<int> calls = std::make_shared<int>(0);

    ComposerTextController::Matcher function() const {
        return [calls = calls](const QString& text) {
            ++*calls;
            static const QRegularExpression host(QStringLiteral("[a-z0-9]+\\.(com|org)"));
            QList<UrlMatch> out;
            for (auto it = host.globalMatch(text); it.hasNext();) {
                const auto match = it.next();
                out.append({static_cast<int>(match.capturedStart()),
                            static_cast<int>(match.capturedEnd()), match.captured(),
                            UrlMatchKind::web});
            }
            return out;
        };
    }
};

// The helpers are public because case tables call them through a ComposerTextControllerTest&;
// protected members could not be reached that way from the class TEST_F derives.
class ComposerTextControllerTest : public ::testing::Test {
public:
    CountingMatcher matcher;
    // Must stay below matcher, since members are initialized in declaration order and this one
    // calls matcher.function().
    ComposerTextController controller{matcher.function()};

    // What the text field does for one keystroke: the text at the caret, the caret after it.
    void typeAt(qsizetype caret, const QString& typed) {
        QString text = controller.text();
        text.insert(caret, typed);
        controller.setValue({text, ComposerSelection::collapsed(caret + typed.size())});
    }
    // Sends one setValue per character and reads the caret again each time, so conversions
    // triggered by a single keystroke happen as they would in typing. Passing the whole string at
    // once would be one edit.
    void type(const QString& typed) {
        for (const QChar c : typed) {
            typeAt(controller.selection().end(), QString(c));
        }
    }
    // Removes the code unit before the caret, so caret must be at least 1. It removes half of a
    // surrogate pair if pointed at one.
    void backspaceAt(qsizetype caret) {
        QString text = controller.text();
        text.remove(caret - 1, 1);
        controller.setValue({text, ComposerSelection::collapsed(caret - 1)});
    }
    // Passes the text unchanged, so the controller sees a pure selection change and no edit.
    void select(qsizetype start, qsizetype end) {
        controller.setValue({controller.text(), {start, end}});
    }
    // The text comes in with no entities and an empty match list, so an address in it starts as
    // plain text. Loading leaves the caret at the end, which later insertions and pastes rely on.
    void setText(const QString& text) { controller.load(Rich(text, {}, QList<UrlMatch>{})); }
    void setRich(const QString& text, TextSpanEntities entities) {
        controller.load(Rich(text, std::move(entities), QList<UrlMatch>{}));
    }
};

TEST(ComposerEditTest, FindsTheChangeBetweenTwoTexts) {
    struct Case {
        const char* name;
        QString oldText;
        QString newText;
        ComposerSelection selection;
        ComposerEdit expected;
    };
    // Four code units: "a" at 0, the emoji's surrogates at 1 and 2, "b" at 3.
    const QString pair = QString::fromUtf16(u"a\U0001F600b");
    // Expected values are start, removed, inserted. For "ab" to "aab" with the caret at 1, the one
    // new unit ends at the caret, so it starts at 0; with the caret at 2 it starts at 1. A
    // selection of -1 gives no hint, and "abcd" to "axd" falls back to the shared "a" and "d",
    // leaving {1, 2, 1}. When half of the emoji is deleted, the edit widens to the whole pair: two
    // units removed, the surviving half counted as inserted.
    const Case cases[] = {
        {"typed at the end", "abc", "abcd", ComposerSelection::collapsed(4), {3, 0, 1}},
        // The texts alone cannot tell which "a" is new; the caret can.
        {"same letter twice, caret after the first",
         "ab",
         "aab",
         ComposerSelection::collapsed(1),
         {0, 0, 1}},
        {"same letter twice, caret after the second",
         "ab",
         "aab",
         ComposerSelection::collapsed(2),
         {1, 0, 1}},
        {"backspace", "abcd", "abd", ComposerSelection::collapsed(2), {2, 1, 0}},
        {"replaced selection",
         "hello world",
         "hello there",
         ComposerSelection::collapsed(11),
         {6, 5, 5}},
        {"no caret: diff", "abcd", "axd", {-1, -1}, {1, 2, 1}},
        {"half of a surrogate pair deleted",
         pair,
         pair.first(2) + pair.sliced(3),
         ComposerSelection::collapsed(2),
         {1, 2, 1}},
        {"other half deleted",
         pair,
         pair.first(1) + pair.sliced(2),
         ComposerSelection::collapsed(1),
         {1, 2, 1}},
    };
    for (const Case& c : cases) {
        const ComposerEdit edit = ComposerEdit::between(c.oldText, {c.newText, c.selection});
        EXPECT_EQ(edit, c.expected)
            << c.name << ": got " << edit.start << "," << edit.removed << "," << edit.inserted;
    }
}

TEST_F(ComposerTextControllerTest, TypingAroundABoldRun) {
    struct Case {
        const char* name;
        qsizetype caret;
        bool boldPending;
        // The run expected after typing one "x". At caret 2 the letter lands before the run, which
        // shifts to 3-6; at caret 5 it lands behind the run, which stays 2-5 unless bold is
        // pending.
        TextRange bold;
    };
    // "ab[cde]fg" with cde bold.
    const Case cases[] = {
        {"inside extends it", 3, false, {2, 6}},
        {"at its start does not", 2, false, {3, 6}},
        {"at its end does not", 5, false, {2, 5}},
        {"at its end with bold pending does", 5, true, {2, 6}},
    };
    for (const Case& c : cases) {
        setRich("abcdefg", {TextSpanEntity::decoration(2, 5, Type::bold)});
        if (c.boldPending) {
            // Toggled before the caret moves, so the case also requires a pending format to
            // survive a change of selection.
            controller.toggleFormat(Type::bold);
        }
        controller.setValue({controller.text(), ComposerSelection::collapsed(c.caret)});
        typeAt(c.caret, "x");
        ASSERT_EQ(controller.decorations().size(), 1u) << c.name;
        EXPECT_EQ(controller.decorations()[0].start, c.bold.start) << c.name;
        EXPECT_EQ(controller.decorations()[0].end, c.bold.end) << c.name;
    }
}

TEST_F(ComposerTextControllerTest, ReplacingTheTailOfABoldRunKeepsTheLetterBold) {
    setRich("abcdefgh", {TextSpanEntity::decoration(0, 5, Type::bold)});
    // The selection runs from inside the bold run past its end. Replacing 3-8 with "x" leaves bold
    // on 0-3, and the letter at 3 takes the format found there, giving 0-4.
    select(3, 8);
    controller.setValue({"abcx", ComposerSelection::collapsed(4)});
    ASSERT_EQ(controller.decorations().size(), 1u);
    EXPECT_EQ(controller.decorations()[0].end, 4);
}

TEST_F(ComposerTextControllerTest, EditsAroundAMention) {
    struct Case {
        const char* name;
        std::function<void(ComposerTextControllerTest&)> edit;
        // Empty means the mention must be gone. Otherwise it is the shifted range: deleting the
        // space at 2 moves 3-7 to 2-6, and typing at 7, the exclusive end, leaves it alone.
        std::optional<TextRange> mention;
    };
    // "hi @bob x" with "@bob" (3-7) a mention.
    const Case cases[] = {
        {"typing inside drops it", [](auto& t) { t.typeAt(5, "o"); }, std::nullopt},
        {"deleting inside drops it", [](auto& t) { t.backspaceAt(5); }, std::nullopt},
        {"deleting the character before shifts it", [](auto& t) { t.backspaceAt(3); },
         TextRange{2, 6}},
        {"typing right after leaves it", [](auto& t) { t.typeAt(7, "s"); }, TextRange{3, 7}},
        {"typing right before shifts it", [](auto& t) { t.typeAt(3, "!"); }, TextRange{4, 8}},
    };
    for (const Case& c : cases) {
        setRich("hi @bob x", {TextSpanEntity::mention(3, 7, 42)});
        c.edit(*this);
        if (c.mention) {
            ASSERT_EQ(controller.mentions().size(), 1u) << c.name;
            EXPECT_EQ(controller.mentions()[0].start, c.mention->start) << c.name;
            EXPECT_EQ(controller.mentions()[0].end, c.mention->end) << c.name;
        } else {
            EXPECT_TRUE(controller.mentions().empty()) << c.name;
        }
    }
}

TEST_F(ComposerTextControllerTest, TypedAddressBecomesALinkOnTheFollowingSpace) {
    type("see ");
    // Read after "see ", because its space may itself have asked the finder; only the letters that
    // follow are measured.
    const int callsBeforeLetters = *matcher.calls;
    type("example");
    EXPECT_EQ(*matcher.calls, callsBeforeLetters) << "letters never ask the link finder";
    type(".com");
    EXPECT_TRUE(controller.links().empty()) << "the address is not finished yet";
    type(" ");
    ASSERT_EQ(controller.links().size(), 1u);
    EXPECT_EQ(controller.links()[0].start, 4);
    EXPECT_EQ(controller.links()[0].end, 15);
    EXPECT_EQ(controller.links()[0].url, "https://example.com");
    EXPECT_EQ(controller.lastConversion().size(), 1u);

    // Undo removes the link and keeps the text.
    EXPECT_TRUE(controller.undoConversion());
    EXPECT_TRUE(controller.links().empty());
    EXPECT_EQ(controller.text(), "see example.com ");
    // A conversion can be undone once; with nothing left to undo the call reports false.
    EXPECT_FALSE(controller.undoConversion());

    // Deleting the space and typing it again does not convert it again.
    backspaceAt(16);
    type(" ");
    EXPECT_TRUE(controller.links().empty());

    // Typing inside the address lifts that, so retyping the character after it converts.
    backspaceAt(16);
    // Makes "examples.com", and the next step takes the "s" out again. The text ends up as before,
    // so it is the edit inside the address, not a different address, that allows conversion again.
    typeAt(11, "s");
    backspaceAt(12);
    typeAt(15, " ");
    ASSERT_EQ(controller.links().size(), 1u);
    EXPECT_EQ(controller.links()[0].url, "https://example.com");
}

TEST_F(ComposerTextControllerTest, AddressesThatDoNotConvert) {
    struct Case {
        const char* name;
        std::function<void(ComposerTextControllerTest&)> steps;
    };
    const Case cases[] = {
        {"a later space elsewhere",
         [](auto& t) {
             t.setText("example.com and more");
             // Position 20 is the end of the text, so this space follows "more" and not the
             // address at 0-11.
             t.typeAt(20, " ");
         }},
        {"inside a monospace run",
         [](auto& t) {
             t.setRich("example.com", {TextSpanEntity::decoration(0, 11, Type::monospace)});
             t.typeAt(11, " ");
         }},
        {"overlapping a mention",
         [](auto& t) {
             // The mention covers "example" alone; a partial overlap is enough to block the link.
             t.setRich("example.com", {TextSpanEntity::mention(0, 7, 1)});
             t.typeAt(11, " ");
         }},
        {"already a link",
         [](auto& t) {
             t.setRich("example.com", {TextSpanEntity::link(0, 11, "https://other.org")});
             t.typeAt(11, " ");
         }},
    };
    for (const Case& c : cases) {
        c.steps(*this);
        EXPECT_TRUE(controller.lastConversion().empty()) << c.name;
        // One link is allowed for the case that starts with one; the loop below then checks that
        // it kept its own URL instead of getting one made from the text.
        EXPECT_LE(controller.links().size(), 1u) << c.name;
        for (const ComposerLink& link : controller.links()) {
            EXPECT_EQ(link.url, "https://other.org") << c.name;
        }
    }
}

TEST_F(ComposerTextControllerTest, PastedAddressConvertsAtOnceAndRichPasteKeepsEntities) {
    setText("go ");
    controller.paste(Rich("example.org", {}, QList<UrlMatch>{}));
    ASSERT_EQ(controller.links().size(), 1u);
    EXPECT_EQ(controller.links()[0].start, 3);

    setText("> <");
    // Selects the space between the brackets, so the paste must replace it as well as insert.
    select(1, 2);
    controller.paste(
        Rich("bold @ann cmd site",
             {TextSpanEntity::decoration(0, 4, Type::bold), TextSpanEntity::mention(5, 9, 7),
              TextSpanEntity::decoration(10, 13, Type::botCommand),
              TextSpanEntity::link(14, 18, "https://site.example")},
             QList<UrlMatch>{}));
    EXPECT_EQ(controller.text(), ">bold @ann cmd site<");
    // Pasted ranges move by 1, the paste position: the link 14-18 becomes 15-19. The bot command
    // run is dropped although its text stays. Entities come out as decorations, links, then
    // mentions, which is why the link at 15 precedes the mention at 6. The caret ends at 1 + 18 =
    // 19.
    EXPECT_EQ(controller.entities(),
              (TextSpanEntities{TextSpanEntity::decoration(1, 5, Type::bold),
                                TextSpanEntity::link(15, 19, "https://site.example"),
                                TextSpanEntity::mention(6, 10, 7)}));
    EXPECT_EQ(controller.selection(), ComposerSelection::collapsed(19));
}

TEST_F(ComposerTextControllerTest, CapsAt2000Characters) {
    setText(QString(1995, u'a'));
    // There is room for 2000 - 1995 = 5 characters, so the insertion is cut to "01234" instead of
    // being refused.
    controller.insertText("0123456789");
    EXPECT_EQ(controller.text(), QString(1995, u'a') + "01234");
    EXPECT_EQ(controller.selection(), ComposerSelection::collapsed(2000));

    // Full: a letter changes nothing, Backspace still deletes.
    typeAt(1000, "x");
    EXPECT_EQ(controller.text().size(), 2000);
    EXPECT_FALSE(controller.text().contains(u'x'));
    backspaceAt(2000);
    EXPECT_EQ(controller.text().size(), 1999);

    // A character of several code units is kept or dropped whole.
    const QString thumb = QString::fromUtf16(u"\U0001F44D\U0001F3FD");
    // Each thumb with its skin tone is four code units but one grapheme. From 1999 there is room
    // for one, so the first is kept and the second dropped, and the text holds 2003 code units at
    // a grapheme count of 2000.
    controller.insertText(thumb + thumb);
    EXPECT_EQ(controller.text(), QString(1995, u'a') + "0123" + thumb);
    EXPECT_EQ(ComposerTextController::graphemeCount(controller.text()), 2000);
}

TEST_F(ComposerTextControllerTest, NothingIsCutDuringComposition) {
    setText(QString(1999, u'a'));
    const QString composed = QString::fromUtf16(u"你好吗");
    // The third field marks 1999-2002 as still being composed. Cutting there would disturb the
    // input method, so the text may stand two characters over the cap.
    controller.setValue(
        {controller.text() + composed, ComposerSelection::collapsed(2002), TextRange{1999, 2002}});
    EXPECT_EQ(controller.text().size(), 2002);
    // Over the cap, a later insertion outside composition is dropped whole.
    typeAt(2002, "x");
    EXPECT_EQ(controller.text().size(), 2002);
}

TEST_F(ComposerTextControllerTest, PendingFormatsExcludeMonospace) {
    controller.toggleFormat(Type::bold);
    controller.toggleFormat(Type::italic);
    controller.toggleFormat(Type::monospace);
    // With nothing selected, toggles collect as formats for the next typing. Monospace pushes out
    // bold and italic, and bold below pushes out monospace in turn.
    EXPECT_EQ(controller.formats(), std::vector<Type>{Type::monospace});
    controller.toggleFormat(Type::bold);
    EXPECT_EQ(controller.formats(), std::vector<Type>{Type::bold});
    controller.toggleFormat(Type::bold);
    EXPECT_TRUE(controller.formats().empty());
}

TEST_F(ComposerTextControllerTest, FormattingASelection) {
    // Bold over a selection that holds monospace clips the monospace out of it.
    setRich("abcdefgh", {TextSpanEntity::decoration(2, 6, Type::monospace)});
    // Overlaps the monospace run 2-6 in its second half, so bold on 4-8 must cut that run back to
    // 2-4.
    select(4, 8);
    controller.toggleFormat(Type::bold);
    EXPECT_EQ(controller.entities(),
              (TextSpanEntities{TextSpanEntity::decoration(2, 4, Type::monospace),
                                TextSpanEntity::decoration(4, 8, Type::bold)}));
    EXPECT_TRUE(controller.isFormatted(Type::bold));
    // Toggling again removes it.
    controller.toggleFormat(Type::bold);
    EXPECT_FALSE(controller.isFormatted(Type::bold));

    // Monospace clears every decoration and link under it; mentions stay.
    setRich("abcdefgh",
            {TextSpanEntity::decoration(0, 8, Type::italic),
             TextSpanEntity::link(1, 3, "https://a.org"), TextSpanEntity::mention(5, 7, 3)});
    select(0, 4);
    controller.toggleFormat(Type::monospace);
    // Italic 0-8 loses the selected part and keeps 4-8. The link 1-3 lies inside the selection and
    // goes.
    EXPECT_EQ(controller.entities(),
              (TextSpanEntities{TextSpanEntity::decoration(0, 4, Type::monospace),
                                TextSpanEntity::decoration(4, 8, Type::italic),
                                TextSpanEntity::mention(5, 7, 3)}));
    EXPECT_TRUE(controller.selectsMonospace());
}

TEST_F(ComposerTextControllerTest, AdjacentRunsMergeAndEntitiesComeInOrder) {
    // Given out of order on purpose. The bold runs 2-4 and 0-2 touch at 2 and must come back as
    // one run 0-4, listed before the link that starts at the same place.
    setRich("abcdef",
            {TextSpanEntity::mention(4, 6, 9), TextSpanEntity::link(0, 2, "https://x.org"),
             TextSpanEntity::decoration(2, 4, Type::bold),
             TextSpanEntity::decoration(0, 2, Type::bold)});
    EXPECT_EQ(controller.entities(), (TextSpanEntities{TextSpanEntity::decoration(0, 4, Type::bold),
                                                       TextSpanEntity::link(0, 2, "https://x.org"),
                                                       TextSpanEntity::mention(4, 6, 9)}));
}

TEST_F(ComposerTextControllerTest, SelectedRichIsClampedToTheSelection) {
    setRich("hello world", {TextSpanEntity::decoration(0, 5, Type::bold),
                            TextSpanEntity::link(6, 11, "https://world.org")});
    select(3, 8);
    const auto rich = controller.selectedRich();
    ASSERT_TRUE(rich);
    EXPECT_EQ(rich->text(), "lo wo");
    // Ranges are cut to the selection 3-8 and then counted from its start: bold 0-5 becomes 3-5,
    // then 0-2, and the link 6-11 becomes 6-8, then 3-5.
    EXPECT_EQ(rich->entities(),
              (TextSpanEntities{TextSpanEntity::decoration(0, 2, Type::bold),
                                TextSpanEntity::link(3, 5, "https://world.org")}));
    select(3, 3);
    // A collapsed selection gives no value at all, not an empty rich text.
    EXPECT_FALSE(controller.selectedRich());
}

TEST_F(ComposerTextControllerTest, LinksOfASelection) {
    setRich("one two three", {TextSpanEntity::link(4, 7, "https://two.org")});
    select(5, 9);
    // The selection 5-9 covers just part of the link 4-7; an overlap is enough to find it.
    ASSERT_TRUE(controller.selectedLink());
    EXPECT_EQ(controller.selectedLink()->url, "https://two.org");
    // The new range contains the old link, which must be replaced, as two links may not share
    // text.
    controller.setLink({4, 13}, "https://three.org");
    ASSERT_EQ(controller.links().size(), 1u);
    EXPECT_EQ(controller.links()[0].start, 4);
    controller.removeLinks();
    EXPECT_TRUE(controller.links().empty());
    // Removal records the link's full range as suppressed.
    EXPECT_EQ(controller.suppressedLinks(), (std::vector<TextRange>{{4, 13}}));
}

TEST_F(ComposerTextControllerTest, ClearEmptiesEverything) {
    setRich("abc", {TextSpanEntity::decoration(0, 3, Type::bold)});
    // Set directly so that clear() has an editing value to reset, along with the text, the
    // entities and the pending italic.
    controller.editing.setValue(QString("abc"));
    controller.toggleFormat(Type::italic);
    controller.clear();
    EXPECT_TRUE(controller.text().isEmpty());
    EXPECT_TRUE(controller.entities().empty());
    EXPECT_TRUE(controller.formats().empty());
    EXPECT_FALSE(controller.editing.value());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
