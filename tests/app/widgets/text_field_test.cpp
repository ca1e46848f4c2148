/*
 * Drives text fields with key, mouse and input method events and checks their text, counter, look
 * and size. Typing goes to the inner editor, a QLineEdit or, for several lines, a QPlainTextEdit,
 * and the result is read back from the field around it. Tests that need focus or layout use
 * host(), which puts the field into a shown window; others build a bare field. Looks fade on the
 * fake clock and need frames, while line wrapping and heights settle through the event loop, so
 * events are processed before sizes are compared.
 */
#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_motion.h"
#include "app/widgets/text_field.h"
#include "tests/app/ui_switches.h"
#include "tests/app/widgets/kit_test_support.h"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;
using namespace std::chrono_literals;

namespace {
namespace TOVIK_UNITY_ID {

class TextFieldTest : public ::testing::Test {
protected:
    // The palette is shared by the whole process, so it is set before each test; the colour checks
    // compare with it.
    void SetUp() override { designColors().setPalette(Palette::light()); }

    // The field in a narrow window of its own, shown and active.
    TovikTextField& host(TovikTextField::Settings settings) {
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        auto* column = new QVBoxLayout(window.get());
        field = new TovikTextField(std::move(settings));
        // The layout makes the field a child of the window, which deletes it. `field` is therefore
        // valid only as long as `window`, and a second call to host() replaces both.
        column->addWidget(field);
        // The stretch takes the spare height, so the field keeps its own and height checks are not
        // distorted by the 300 px window.
        column->addStretch();
        showActive(*window);
        return *field;
    }

    FakeTime time;
    std::unique_ptr<QWidget> window;
    TovikTextField* field = nullptr;
};

TEST_F(TextFieldTest, GraphemeClustersCountAsOneCharacter) {
    // Each of these is several code points shown as one sign: two regional indicators, a thumb
    // with a skin tone, and three people joined by U+200D.
    const QString flag = QString::fromUtf8("\U0001F1E8\U0001F1F3");
    const QString thumb = QString::fromUtf8("\U0001F44D\U0001F3FD");
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    EXPECT_EQ(TovikTextField::graphemeCount(QString()), 0);
    EXPECT_EQ(TovikTextField::graphemeCount(flag), 1);
    EXPECT_EQ(TovikTextField::graphemeCount(thumb + QStringLiteral("a") + family), 3);
    // The cut falls between clusters: the three kept are a, b and the whole flag, and only c is
    // dropped.
    EXPECT_EQ(TovikTextField::firstGraphemes(QStringLiteral("ab") + flag + QStringLiteral("c"), 3),
              QStringLiteral("ab") + flag);
}

TEST_F(TextFieldTest, CounterCountsGraphemesAndTheLimitCutsTypedInput) {
    auto& f = host({.maxLength = 5});
    EXPECT_EQ(f.counterText(), QStringLiteral("0/5"));
    const QString flag = QString::fromUtf8("\U0001F1E8\U0001F1F3");
    f.input().setFocus();
    QTest::keyClicks(&f.input(), QStringLiteral("abc"));
    f.input().insert(flag); // one cluster of four UTF-16 units
    EXPECT_EQ(f.counterText(), QStringLiteral("4/5"));
    // Four of the five characters are used, so x fits and y and z are dropped. Counting UTF-16
    // units instead would give 7 before this line.
    QTest::keyClicks(&f.input(), QStringLiteral("xyz"));
    EXPECT_EQ(f.text(), QStringLiteral("abc") + flag + QStringLiteral("x"));
    EXPECT_EQ(f.counterText(), QStringLiteral("5/5"));
}

TEST_F(TextFieldTest, BottomLineOnlyWithAnErrorOrALimit) {
    TovikTextField plain({});
    TovikTextField limited({.maxLength = 70});
    TovikTextField failing({.errorText = QStringLiteral("Wrong")});
    const int width = 300;
    // Without an error or a limit no room is kept below the frame, so the height is the frame's
    // alone.
    EXPECT_EQ(plain.heightForWidth(width), static_cast<int>(plain.frame().sizeHint().height()));
    EXPECT_GT(limited.heightForWidth(width), plain.heightForWidth(width));
    EXPECT_GT(failing.heightForWidth(width), plain.heightForWidth(width));
    EXPECT_EQ(limited.counterText(), QStringLiteral("0/70"));
}

TEST_F(TextFieldTest, PasswordToggleRevealsAndHidesWithLocalisedTooltips) {
    // The scope must live as long as the labels are read, since the expected texts are Chinese.
    LanguageScope chinese("zh");
    auto& f = host({.password = true});
    QTest::keyClicks(&f.input(), QStringLiteral("s3cret"));
    ASSERT_NE(f.toggleButton(), nullptr);
    EXPECT_TRUE(f.isObscured());
    EXPECT_EQ(f.input().echoMode(), QLineEdit::Password);
    // Icon and label name what a click will do, not the present state: a hidden password shows the
    // eye and the label for revealing.
    EXPECT_EQ(f.toggleButton()->icon(), DesignIcons::eye);
    EXPECT_EQ(f.toggleButton()->semantics().label, QStringLiteral("显示密码"));

    click(*f.toggleButton());
    EXPECT_FALSE(f.isObscured());
    EXPECT_EQ(f.input().echoMode(), QLineEdit::Normal);
    EXPECT_EQ(f.toggleButton()->icon(), DesignIcons::eyeOff);
    EXPECT_EQ(f.toggleButton()->semantics().label, QStringLiteral("隐藏密码"));
    EXPECT_EQ(f.text(), QStringLiteral("s3cret"));
    click(*f.toggleButton());
    EXPECT_TRUE(f.isObscured());
}

TEST_F(TextFieldTest, PasswordModeDropsTheTrailingComponent) {
    // A QPointer becomes null when its widget is deleted, so this shows that the field takes
    // ownership of `trailing` and deletes it in password mode.
    QPointer<QWidget> trailing = new QWidget;
    TovikTextField f({.password = true, .trailing = trailing});
    EXPECT_TRUE(trailing.isNull());
}

TEST_F(TextFieldTest, EnterSubmitsButNotWhileAnImeCompositionIsOpen) {
    QStringList submitted;
    auto& f = host({.onSubmitted = [&](const QString& t) { submitted << t; }});
    f.input().setFocus();
    QTest::keyClicks(&f.input(), QStringLiteral("ni"));

    // An event with preedit text opens a composition. That text is only provisional and joins the
    // field's text when it is committed.
    QInputMethodEvent composing(QStringLiteral("你"), {});
    QApplication::sendEvent(&f.input(), &composing);
    ASSERT_TRUE(f.isComposing());
    QTest::keyClick(&f.input(), Qt::Key_Return);
    EXPECT_TRUE(submitted.isEmpty()) << "Enter belongs to the input method while composing";

    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你"));
    QApplication::sendEvent(&f.input(), &commit);
    EXPECT_FALSE(f.isComposing());
    QTest::keyClick(&f.input(), Qt::Key_Return);
    // The committed sign appears once after the typed letters, so the preedit text was not added a
    // second time.
    EXPECT_EQ(submitted, QStringList{QStringLiteral("ni你")});
}

TEST_F(TextFieldTest, FrameFadesToTheErrorAndFocusLooks) {
    auto& f = host({});
    // The window is active and its input may hold the focus, so focus is dropped and 200 ms are
    // run to start from the plain look.
    f.input().clearFocus();
    QApplication::processEvents();
    runFrames(time, 200ms);
    const Palette& p = designColors().palette();
    EXPECT_EQ(f.frame().drawnLook().fill, p.surface);

    f.setErrorText(QStringLiteral("Taken"));
    // 80 ms falls inside the fade, so the fill must lie between the two colours. Another 200 ms
    // complete it.
    runFrames(time, 80ms);
    const QColor mid = f.frame().drawnLook().fill;
    EXPECT_NE(mid, p.surface);
    EXPECT_NE(mid, p.dangerSoft);
    runFrames(time, 200ms);
    EXPECT_EQ(f.frame().drawnLook().fill, p.dangerSoft);
    EXPECT_EQ(f.frame().drawnLook().border, p.danger);
    EXPECT_TRUE(f.frame().drawnLook().shadows.empty());

    f.input().setFocus();
    QApplication::processEvents();
    runFrames(time, 200ms);
    EXPECT_EQ(f.frame().drawnLook().border, p.danger) << "an error keeps its border when focused";
    // Focus still shows on a field with an error, through its shadow alone.
    EXPECT_FALSE(f.frame().drawnLook().shadows.empty());
}

TEST_F(TextFieldTest, ReducedMotionChangesTheLookAtOnce) {
    // This setting is shared by the whole process and must be switched back at the end, or later
    // tests would see no fades.
    motion().setReducedMotion(true);
    auto& f = host({});
    f.setErrorText(QString());
    // No frame runs between the change and this check, so the look has to jump to its end.
    EXPECT_EQ(f.frame().drawnLook().fill, designColors().palette().dangerSoft)
        << "an empty error text is still an error";
    motion().setReducedMotion(false);
}

TEST_F(TextFieldTest, SeveralLinesWrapGrowToTheMostAndTakeALineBreak) {
    QStringList submitted;
    auto& f = host(
        {.maxLength = 70, .maxLines = 3, .onSubmitted = [&](const QString& t) { submitted << t; }});
    ASSERT_TRUE(f.isMultiLine());
    QPlainTextEdit& input = f.multiLineInput();
    const int oneLine = f.frame().height();
    EXPECT_EQ(oneLine, 52);
    EXPECT_EQ(f.shownLines(), 1);

    input.setFocus();
    QTest::keyClicks(&input, QStringLiteral("Tea first, then the world"));
    QApplication::processEvents();
    EXPECT_EQ(f.shownLines(), 1) << "a short text stays on one line";
    // The first text has 25 characters and this one 28, together 53, which no longer fit on one
    // line.
    QTest::keyClicks(&input, QStringLiteral(", and after that a long walk"));
    QApplication::processEvents();
    EXPECT_EQ(f.shownLines(), 2) << "a long text wraps instead of scrolling sideways";
    const int twoLines = f.frame().height();
    EXPECT_GT(twoLines, oneLine);
    EXPECT_GE(f.height(), f.heightForWidth(f.width())) << "the field makes room for its lines";

    QTest::keyClick(&input, Qt::Key_Return);
    QTest::keyClicks(&input, QStringLiteral("ok"));
    EXPECT_TRUE(f.text().contains(QLatin1Char('\n'))) << "Enter is a line break";
    EXPECT_TRUE(submitted.isEmpty()) << "Enter never submits a field of several lines";
    QApplication::processEvents();
    EXPECT_EQ(f.shownLines(), 3);
    const int threeLines = f.frame().height();
    EXPECT_GT(threeLines, twoLines);

    QTest::keyClick(&input, Qt::Key_Return);
    // 57 characters are in the field by now (53, a break, "ok" and another break), so only 13 of
    // these 25 fit under the limit of 70.
    QTest::keyClicks(&input, QStringLiteral("more than the field shows"));
    QApplication::processEvents();
    EXPECT_EQ(f.shownLines(), 3) << "past its most lines the field scrolls inside";
    EXPECT_EQ(f.frame().height(), threeLines);
    EXPECT_EQ(TovikTextField::graphemeCount(f.text()), 70) << "the line breaks count too";
    EXPECT_EQ(f.counterText(), QStringLiteral("70/70"));

    f.setText(QStringLiteral("short"));
    QApplication::processEvents();
    EXPECT_EQ(f.shownLines(), 1) << "the field shrinks back with its text";
    EXPECT_EQ(f.frame().height(), oneLine);
}

TEST_F(TextFieldTest, TabLeavesAFieldOfSeveralLines) {
    auto& f = host({.maxLines = 3});
    auto* next = new QLineEdit;
    window->layout()->addWidget(next);
    QApplication::processEvents(); // the layout shows it
    f.multiLineInput().setFocus();
    // By default a QPlainTextEdit types a tab character for this key, so the field has to turn it
    // into a focus change.
    QTest::keyClick(&f.multiLineInput(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next);
    EXPECT_TRUE(f.text().isEmpty()) << "Tab types nothing";
}

TEST_F(TextFieldTest, OneLineUnlessSeveralAreAskedForOutsidePasswordMode) {
    EXPECT_FALSE(TovikTextField({}).isMultiLine());
    // Zero lines count as one, and password mode wins over any number of lines.
    EXPECT_FALSE(TovikTextField({.maxLines = 0}).isMultiLine());
    EXPECT_FALSE(TovikTextField({.password = true, .maxLines = 3}).isMultiLine());
    EXPECT_TRUE(TovikTextField({.maxLines = 2}).isMultiLine());
}

TEST_F(TextFieldTest, HeightFollowsTheWidthClass) {
    // The wide setting gives the lower field, 44 against 52. The size hint is enough here, so
    // neither field is shown.
    TovikTextField compact({.wide = true});
    TovikTextField regular({.wide = false});
    EXPECT_EQ(compact.frame().sizeHint().height(), 44) << "40, raised to the padded tap side";
    EXPECT_EQ(regular.frame().sizeHint().height(), 52);
}

} // namespace TOVIK_UNITY_ID
} // namespace
