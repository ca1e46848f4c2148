// The search field: its clear control and Escape, what it reports, and its padding and height.

#include "app/l10n/current_l10n.h"
#include "app/widgets/search_field.h"
#include "tests/app/widgets/kit_test_support.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace tovik;

namespace {
namespace TOVIK_UNITY_ID {

// Collects what the field reports, in order, so that a missing, repeated or extra report shows up
// in a comparison.
struct Reported {
    std::vector<QString> changes;
    std::vector<QString> submits;
};

// The callbacks hold a reference to the record, so it has to be declared before the field and
// outlive it. The field is shown in an active window before it gets the focus, since Qt gives
// keyboard focus to a widget in the active window.
std::unique_ptr<SearchField> fieldFor(Reported& reported, bool showClear = true) {
    auto field = std::make_unique<SearchField>(SearchField::Settings{
        .hint = QStringLiteral("Search"),
        .onChanged = [&reported](const QString& text) { reported.changes.push_back(text); },
        .onSubmitted = [&reported](const QString& text) { reported.submits.push_back(text); },
        .showClearButton = showClear,
        .wide = true});
    field->resize(320, 44);
    test::showActive(*field);
    field->input().setFocus(Qt::TabFocusReason);
    return field;
}

TEST(SearchField, ClearAndEscapeEmptyTheTextAndReportIt) {
    struct Case {
        const char* name;
        std::function<void(SearchField&)> act;
        bool cleared;
    };
    const std::vector<Case> cases{
        {"clear control", [](SearchField& f) { test::click(*f.clearButton()); }, true},
        {"escape with text", [](SearchField& f) { QTest::keyClick(&f.input(), Qt::Key_Escape); },
         true},
    };
    for (const auto& c : cases) {
        Reported reported;
        auto field = fieldFor(reported);
        // An empty field keeps its end padding; once there is text, the clear control takes up
        // that space and the padding drops to 0.
        EXPECT_FALSE(field->isClearShown()) << c.name;
        EXPECT_EQ(field->endPadding(), SearchField::kEndPadding) << c.name;
        QTest::keyClicks(&field->input(), QStringLiteral("ab"));
        EXPECT_TRUE(field->isClearShown()) << c.name;
        EXPECT_EQ(field->endPadding(), 0) << c.name;
        c.act(*field);
        EXPECT_EQ(field->text(), QString()) << c.name;
        EXPECT_FALSE(field->isClearShown()) << c.name;
        EXPECT_EQ(field->endPadding(), SearchField::kEndPadding) << c.name;
        // Each edit once, and the empty text once for the clear.
        EXPECT_EQ(reported.changes,
                  (std::vector<QString>{QStringLiteral("a"), QStringLiteral("ab"), QString()}))
            << c.name;
        // Clearing by mouse must not take the focus away, so typing can go on at once.
        EXPECT_TRUE(field->input().hasFocus()) << c.name;
    }
}

TEST(SearchField, EscapeWithoutTextIsLeftToThePage) {
    Reported reported;
    QWidget page;
    page.resize(400, 100);
    int escapes = 0;
    // Counts the Escape presses that reach the page. Qt passes a key event on to the parent when
    // the focused widget leaves it unaccepted, so a count of 1 means the field did not consume it.
    class EscapeCounter : public QObject {
    public:
        explicit EscapeCounter(int& count) : _count(count) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyPress &&
                static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                ++_count;
            }
            // Filters nothing out: the page still gets the event after it was counted.
            return false;
        }

    private:
        int& _count;
    } counter(escapes);
    // Declared after the page and so destroyed before it. In the other order the page would delete
    // its child and the unique pointer would delete it again.
    auto field = fieldFor(reported);
    field->setParent(&page);
    // Setting a parent hides a widget, so it needs showing again, and the focus it had in its own
    // window has to be set anew below.
    field->show();
    page.installEventFilter(&counter);
    test::showActive(page);
    field->input().setFocus(Qt::TabFocusReason);
    QTest::keyClick(&field->input(), Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
    EXPECT_TRUE(reported.changes.empty());
}

TEST(SearchField, WithoutTheClearControlTheEndPaddingStays) {
    Reported reported;
    auto field = fieldFor(reported, false);
    QTest::keyClicks(&field->input(), QStringLiteral("query"));
    // The control is absent altogether, not merely hidden, so callers must allow for null.
    EXPECT_EQ(field->clearButton(), nullptr);
    EXPECT_EQ(field->endPadding(), SearchField::kEndPadding);
    QTest::keyClick(&field->input(), Qt::Key_Return);
    EXPECT_EQ(reported.submits, std::vector<QString>{QStringLiteral("query")});
}

TEST(SearchField, FocusGivesTheFocusedLookAndTheHeightFollowsTheLayout) {
    Reported reported;
    auto field = fieldFor(reported);
    // The field comes from the helper already focused, so the focused look is checked first and
    // its loss after.
    EXPECT_TRUE(field->frame().states().focused);
    field->input().clearFocus();
    EXPECT_FALSE(field->frame().states().focused);
    // 36 on wide layouts, raised to the padded tap side; 44 otherwise.
    EXPECT_EQ(field->leastHeight(), FieldFrame::leastHeight(SearchField::kWideHeight));
    SearchField narrow({.hint = QStringLiteral("Search"), .wide = false});
    EXPECT_EQ(narrow.leastHeight(), 44);
    // The tooltip of the clear control follows the language.
    EXPECT_EQ(field->clearButton()->tooltipText(), QStringLiteral("Clear"));
    // The language is shared by the whole process. It is put back to English at the end, or later
    // tests that compare English texts would fail.
    currentLanguage().setLocale(UiLocale{QStringLiteral("zh")});
    EXPECT_EQ(field->clearButton()->tooltipText(), QStringLiteral("清除"));
    currentLanguage().setLocale(UiLocale{QStringLiteral("en")});
}

} // namespace TOVIK_UNITY_ID
} // namespace
