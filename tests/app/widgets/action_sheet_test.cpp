// The action sheet pushed on a router in a window: which cards it shows, how clicks and keys
// choose, and what the router hands back.

#include "app/core/design/design_motion.h"
#include "app/widgets/action_sheet.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/support/run_task.h"
#include "vexo/src/navi/x_router.h"
#include "vexo/src/navi/x_router_view.h"

#include <QAccessible>
#include <QTest>

#include <algorithm>
#include <gtest/gtest.h>

using namespace tovik;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

// The empty screen under the sheet. The router holds it as its home and does not count it in
// stack(), which is why an empty stack means that the sheet is gone.
class BlankHome final : public vexo::Screen {
public:
    QWidget* buildPresenter(QWidget* parent) override { return new QWidget(parent); }
};

class ActionSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before anything is built, so that sheets open and close without long animations. The
        // setting is shared by the process, so TearDown puts it back.
        motion().setReducedMotion(true);
        router = std::make_unique<vexo::XRouter>(std::make_shared<BlankHome>());
        window = std::make_unique<QWidget>();
        window->resize(420, 700);
        auto* view = new vexo::XRouterView(*router, window.get());
        view->setGeometry(window->rect());
        // The key tests send their presses to the application's focus widget, and there is one
        // only while a window is active.
        test::showActive(*window);
        QApplication::processEvents();
    }
    void TearDown() override {
        // The router view inside the window refers to the router, so the window has to go first.
        window.reset();
        router.reset();
        motion().setReducedMotion(false);
    }

    // Pushes the sheet and waits until its cancel row can be clicked. The returned future is still
    // open and completes when the sheet closes. The check is an EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    vexo::ScreenFuture<MenuAction> show(const std::shared_ptr<ActionSheet>& sheet) {
        auto answer = router->push(sheet);
        EXPECT_TRUE(waitUntil([&] {
            return sheet->content() && sheet->content()->isVisible() &&
                   sheet->content()->cancelRow()->isVisible();
        }));
        QApplication::processEvents();
        return answer;
    }

    // "Delete this message" as the chat screen asks it, recording what runs.
    MenuLevel deleteLevel(bool forEveryone) {
        // All entries here are danger ones, so they share a card. Each callback writes a short tag
        // to `ran`, which lets a test check what ran apart from the action the router returns. The
        // callbacks capture the fixture, so a level must not outlive it.
        MenuLevel level{QStringLiteral("Delete this message"), {}};
        level.actions.push_back({.label = QStringLiteral("Delete for me"),
                                 .onTap = [this] { ran.push_back(QStringLiteral("me")); },
                                 .danger = true});
        if (forEveryone) {
            level.actions.push_back({.label = QStringLiteral("Delete for everyone"),
                                     .onTap = [this] { ran.push_back(QStringLiteral("all")); },
                                     .danger = true});
        }
        return level;
    }

    std::unique_ptr<vexo::XRouter> router;
    std::unique_ptr<QWidget> window;
    std::vector<QString> ran;
};

TEST_F(ActionSheetTest, CardsSplitPlainAndDangerEntriesAndTheTitleNeedsAnEntry) {
    struct Case {
        const char* name;
        MenuLevel level;
        int cards; // the cancel card included
        QString title;
    };
    // How the counts come about: two danger entries make one card, plus cancel, 2. Copy and Reply
    // share the plain card although Delete stands between them, so with the danger card and cancel
    // that is 3. Without entries only the cancel card is left, 1, and the title is dropped.
    const std::vector<Case> cases{
        {"all danger", deleteLevel(true), 2, QStringLiteral("Delete this message")},
        {"both kinds",
         MenuLevel{QStringLiteral("Message"),
                   {{.label = QStringLiteral("Copy")},
                    {.label = QStringLiteral("Delete"), .danger = true},
                    {.label = QStringLiteral("Reply")}}},
         3, QStringLiteral("Message")},
        {"title without entries", MenuLevel{QStringLiteral("Nothing"), {}}, 1, QString()},
    };
    for (const auto& c : cases) {
        auto sheet = std::make_shared<ActionSheet>(c.level);
        auto answer = show(sheet);
        EXPECT_EQ(static_cast<int>(sheet->content()->cards().size()), c.cards) << c.name;
        EXPECT_EQ(sheet->content()->shownTitle(), c.title) << c.name;
        // The rows paint their labels; a screen reader hears them as buttons named by them.
        std::vector<QString> heard;
        for (QWidget* row : sheet->content()->rows()) {
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(row);
            EXPECT_EQ(node->role(), QAccessible::Button) << c.name;
            heard.push_back(node->text(QAccessible::Name));
        }
        std::vector<QString> labels{QStringLiteral("Cancel")};
        for (const MenuAction& action : c.level.actions) {
            labels.push_back(action.label);
        }
        // Sorting both lists leaves the order of the rows out of the comparison, since splitting
        // the entries into cards can move them: Reply comes after Delete in the level but belongs
        // with Copy.
        std::sort(heard.begin(), heard.end());
        std::sort(labels.begin(), labels.end());
        EXPECT_EQ(heard, labels) << c.name;
        EXPECT_EQ(QAccessible::queryAccessibleInterface(sheet->content()->cancelRow())
                      ->text(QAccessible::Name),
                  QStringLiteral("Cancel"))
            << c.name;
        // The cancel card is last and lowest on screen.
        const auto cards = sheet->content()->cards();
        // The + 1 is for the sheet with a single card, where front and back are the same card and
        // a plain "less than" would fail.
        EXPECT_LT(cards.front()->mapTo(window.get(), QPoint()).y(),
                  cards.back()->mapTo(window.get(), QPoint()).y() + 1)
            << c.name;
        test::click(*sheet->content()->cancelRow());
        ASSERT_TRUE(waitUntil([&] { return answer.isCompleted(); })) << c.name;
        EXPECT_EQ(answer.result(), std::nullopt) << c.name;
        // The answer can complete before the router has let go of the sheet, so this is waited for
        // separately, and the next case starts from an empty stack.
        ASSERT_TRUE(waitUntil([&] { return router->stack().isEmpty(); })) << c.name;
    }
    EXPECT_TRUE(ran.empty());
}

TEST_F(ActionSheetTest, ClicksAndKeysChooseThroughTheRouter) {
    struct Case {
        const char* name;
        std::function<void(ActionSheet&)> act;
        std::optional<QString> chosen;
    };
    // Looks up the focused widget anew for each press, because an arrow key moves the focus
    // between presses. A failed ASSERT leaves only this lambda; the case itself goes on.
    const auto focusedKey = [](int key) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, static_cast<Qt::Key>(key));
    };
    // Each case names the tag its action should leave in `ran`, or nullopt when the sheet should
    // close without a choice. The scrim click at (200, 20) lands near the top of the 700 high
    // window, clear of the cards at the bottom.
    const std::vector<Case> cases{
        {"click an entry", [](ActionSheet& s) { test::click(*s.content()->rows()[1]); },
         QStringLiteral("all")},
        {"cancel", [](ActionSheet& s) { test::click(*s.content()->cancelRow()); }, std::nullopt},
        {"scrim", [this](ActionSheet&) { test::clickIn(*window, QPoint(200, 20)); }, std::nullopt},
        {"escape", [&](ActionSheet&) { focusedKey(Qt::Key_Escape); }, std::nullopt},
        {"down, enter",
         [&](ActionSheet&) {
             focusedKey(Qt::Key_Down);
             focusedKey(Qt::Key_Return);
         },
         QStringLiteral("me")},
        {"down twice, enter",
         [&](ActionSheet&) {
             // The first Down reaches "Delete for me", the second "Delete for everyone".
             focusedKey(Qt::Key_Down);
             focusedKey(Qt::Key_Down);
             focusedKey(Qt::Key_Return);
         },
         QStringLiteral("all")},
        {"up lands on cancel",
         [&](ActionSheet&) {
             // With no entry chosen yet, Up wraps round to the last row, which is cancel, so
             // Return closes the sheet without a result.
             focusedKey(Qt::Key_Up);
             focusedKey(Qt::Key_Return);
         },
         std::nullopt},
        {"enter with nothing focused", [&](ActionSheet&) { focusedKey(Qt::Key_Return); },
         std::nullopt},
    };
    for (const auto& c : cases) {
        ran.clear();
        auto sheet = std::make_shared<ActionSheet>(deleteLevel(true));
        auto answer = show(sheet);
        c.act(*sheet);
        // Return with no row focused may leave the sheet open, and its answer would then never
        // complete. A case that expects a choice is not helped here, so a missed choice still
        // fails in the wait below.
        if (!answer.isCompleted() && !c.chosen && !sheet->popped()) {
            // Nothing was chosen; close it the way a user gives up.
            test::click(*sheet->content()->cancelRow());
        }
        ASSERT_TRUE(waitUntil([&] { return answer.isCompleted(); })) << c.name;
        const auto result = answer.result();
        EXPECT_EQ(result.has_value(), c.chosen.has_value()) << c.name;
        if (c.chosen) {
            // Comparing the whole list also catches a callback that runs twice.
            EXPECT_EQ(ran, std::vector<QString>{*c.chosen}) << c.name;
            EXPECT_EQ(result->label, *c.chosen == QStringLiteral("me")
                                         ? QStringLiteral("Delete for me")
                                         : QStringLiteral("Delete for everyone"))
                << c.name;
        } else {
            EXPECT_TRUE(ran.empty()) << c.name;
        }
        ASSERT_TRUE(waitUntil([&] { return router->stack().isEmpty(); })) << c.name;
    }
}

TEST_F(ActionSheetTest, AnEntryRunsWithTheSheetAlreadyClosingAndASubmenuOpensInPlace) {
    bool poppedWhenRun = false;
    // Declared ahead of the menu because the callback of "Small" captures it by reference. It is
    // assigned further down, before any click can run that callback.
    std::shared_ptr<ActionSheet> sheet;
    auto inner = std::make_shared<MenuLevel>(MenuLevel{
        QStringLiteral("Text size"),
        {{.label = QStringLiteral("Small"), .onTap = [&] { poppedWhenRun = sheet->popped(); }},
         {.label = QStringLiteral("Large"), .checked = true}}});
    sheet = std::make_shared<ActionSheet>(
        MenuLevel{std::nullopt, {{.label = QStringLiteral("Text size"), .submenu = inner}}});
    auto answer = show(sheet);
    test::click(*sheet->content()->rows()[0]);
    QApplication::processEvents();
    // Opening a submenu is not a choice: the sheet stays up and its answer stays open.
    EXPECT_FALSE(answer.isCompleted());
    // Comparing addresses shows that the sheet now stands on the submenu itself, not on a copy.
    EXPECT_EQ(&sheet->level(), inner.get());
    EXPECT_EQ(sheet->content()->shownTitle(), QStringLiteral("Text size"));
    // The rows now belong to the submenu, so they are fetched again: index 0 was "Text size"
    // before and is "Small" here.
    ASSERT_TRUE(waitUntil([&] { return sheet->content()->rows()[0]->isVisible(); }));
    test::click(*sheet->content()->rows()[0]);
    ASSERT_TRUE(waitUntil([&] { return answer.isCompleted(); }));
    // Only the callback of "Small" sets this flag, so true shows both that it ran and that the
    // sheet had been popped by then. An entry can therefore open another screen without this sheet
    // in the way.
    EXPECT_TRUE(poppedWhenRun);
    EXPECT_EQ(answer.result()->label, QStringLiteral("Small"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
