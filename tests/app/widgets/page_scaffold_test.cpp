/*
 * Checks the page frame: the header's shadow, its title and back control, scrolling to a focused
 * field, what a screen reader is told, and the detail pane around a page. The scrolling tests put
 * a tallBody() into a PageScaffold, give it a size and show it before they move the body or the
 * focus, because the result depends on the laid out geometry.
 */
#include "app/core/design/design_colors.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/page_scroll_body.h"
#include "tests/app/widgets/kit_test_support.h"

#include <QAccessible>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;

namespace {
namespace TOVIK_UNITY_ID {

class PageScaffoldTest : public ::testing::Test {};

// A tall scrolling body with a field at the top and one far below.
PageScrollBody* tallBody(QLineEdit*& first, QLineEdit*& last) {
    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    first = new QLineEdit;
    rows->addWidget(first);
    rows->addSpacing(1200);
    last = new QLineEdit;
    rows->addWidget(last);
    return new PageScrollBody(column);
}

TEST_F(PageScaffoldTest, ScrollingUnderTheHeaderGivesItItsShadow) {
    PageScaffold page({.title = QStringLiteral("Profile"), .onBack = [] {}});
    QLineEdit* first = nullptr;
    QLineEdit* last = nullptr;
    auto* body = tallBody(first, last);
    page.setBody(body);
    page.resize(400, 500);
    showActive(page);
    EXPECT_FALSE(page.scrolled());
    // A single pixel is enough for the shadow, and going back to 0 takes it away again.
    body->setOffset(1);
    EXPECT_TRUE(page.scrolled());
    EXPECT_TRUE(page.header().scrolled());
    body->setOffset(0);
    EXPECT_FALSE(page.scrolled());
}

TEST_F(PageScaffoldTest, BarFormNeverShowsAShadow) {
    PageScaffold page({.form = PageHeader::Form::bar, .title = QStringLiteral("Password")});
    QLineEdit* first = nullptr;
    QLineEdit* last = nullptr;
    auto* body = tallBody(first, last);
    page.setBody(body);
    page.resize(400, 500);
    showActive(page);
    // The body does scroll here; the bar form just does not report it.
    body->setOffset(40);
    EXPECT_FALSE(page.scrolled());
    EXPECT_EQ(page.header().backControl(), nullptr) << "no back action, no back control";
}

TEST_F(PageScaffoldTest, FocusingAHiddenFieldScrollsItClearOfTheHeader) {
    PageScaffold page({.title = QStringLiteral("Profile"), .onBack = [] {}});
    QLineEdit* first = nullptr;
    QLineEdit* last = nullptr;
    auto* body = tallBody(first, last);
    page.setBody(body);
    page.resize(400, 500);
    showActive(page);
    // The events are processed before measuring, so that scrolling triggered by the focus change
    // has taken place.
    last->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // Measured in page coordinates, where the header covers the top kHeight pixels. A field could
    // be inside the page and still hidden beneath the header, hence the lower bound.
    const int shownAt = last->mapTo(&page, QPoint(0, 0)).y();
    EXPECT_GE(shownAt, PageHeader::kHeight);
    EXPECT_LE(shownAt + last->height(), page.height());

    const double offset = body->offset();
    // The focus has to be dropped first: setting it on a widget that already has it sends no focus
    // event, and the check would prove nothing.
    last->clearFocus();
    last->setFocus(Qt::TabFocusReason);
    EXPECT_DOUBLE_EQ(body->offset(), offset) << "a visible field does not move";
}

TEST_F(PageScaffoldTest, TitleCentresWhenItFitsAndElseStartsAfterTheBackButton) {
    PageHeader header(PageHeader::Form::page, QStringLiteral("Edit"), [] {});
    header.resize(400, 56);
    header.show();
    EXPECT_NEAR(header.titleRect().center().x(), 200, 1);

    // Sixty wide letters next to a long action cannot be centred in 400, so the title falls back
    // to starting 12 after the back control.
    header.setTitle(QString(60, QLatin1Char('W')));
    auto* action = new HeaderAction(QStringLiteral("Save a very long action"));
    header.setAction(action);
    const double backEnd = header.backControl()->width() + 12;
    EXPECT_NEAR(header.titleRect().left(), backEnd, 1);
}

TEST_F(PageScaffoldTest, TheHeaderIsAHeadingNamedByItsTitleWithoutItsHiddenParts) {
    QWidget window;
    auto* header = new PageHeader(PageHeader::Form::page, QStringLiteral("Edit"), [] {}, &window);
    header->resize(400, 56);
    auto* action = new HeaderAction(QStringLiteral("Save"));
    header->setAction(action);
    window.show();
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(header);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Heading);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Edit"));
    // Reads the children anew on each call, so the same helper shows the state before and after
    // the action is hidden.
    const auto names = [&] {
        QStringList found;
        for (int i = 0; i < node->childCount(); ++i) {
            found << node->child(i)->text(QAccessible::Name);
        }
        return found;
    };
    EXPECT_TRUE(names().contains(QStringLiteral("Save")));
    EXPECT_TRUE(names().contains(QStringLiteral("Back")));
    // A hidden action is not read out.
    action->hide();
    EXPECT_FALSE(names().contains(QStringLiteral("Save")));
    // An index of -1 means that the node is not among the children, so the hidden action is
    // missing from both directions of the lookup.
    EXPECT_EQ(node->indexOfChild(QAccessible::queryAccessibleInterface(action)), -1);
}

TEST_F(PageScaffoldTest, DetailPaneHidesTheBackControlUnlessItStacks) {
    // A widget outside any pane counts as not stacked and has no maximum width.
    EXPECT_FALSE(DetailPane::stacks(QWidget()));
    EXPECT_FALSE(DetailPane::maxWidthOf(QWidget()).has_value());
    for (const bool stacked : {false, true}) {
        DetailPane pane(560, stacked);
        // The page has a back action in both rounds, so a missing back control is the doing of the
        // pane and not of the page.
        auto* page = new PageScaffold(
            {.form = PageHeader::Form::bar, .title = QStringLiteral("Devices"), .onBack = [] {}});
        pane.setChild(page);
        pane.resize(900, 600);
        pane.show();
        EXPECT_EQ(page->header().backControl() != nullptr, stacked);
        // The limit is found from the page inside the pane and stays at 560 although the pane is
        // 900 wide.
        EXPECT_EQ(DetailPane::maxWidthOf(*page), 560);
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
