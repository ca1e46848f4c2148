// The question dialog pushed on a router shown in a window: its buttons, keys, scrim, field,
// checkbox, texts and width.

#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "app/core/design/design_text.h"
#include "app/widgets/buttons.h"
#include "app/widgets/desktop_scrollbar.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/kit_accessibility.h"
#include "app/widgets/text_field.h"
#include "app/widgets/text_label.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/support/run_task.h"
#include "vexo/src/anim/scroll_view.h"
#include "vexo/src/navi/x_router.h"
#include "vexo/src/navi/x_router_view.h"

#include <QAccessible>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace tovik;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

// The home screen under the dialogs, an empty widget owned by its Qt parent. It does not count in
// the router's stack(), which the tests take as empty once a dialog has gone.
class BlankHome final : public vexo::Screen {
public:
    QWidget* buildPresenter(QWidget* parent) override { return new QWidget(parent); }
};

// Holds the router and the window that shows it. A test calls open(), then ask() with a dialog,
// acts on it and reads the returned future. Motion is reduced so that dialogs come and go without
// long transitions.
class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override { motion().setReducedMotion(true); }
    void TearDown() override {
        // The window goes first, because the view inside it was built on the router. Motion and
        // palette are shared by the process and are put back for the tests that follow.
        window.reset();
        router.reset();
        motion().setReducedMotion(false);
        designColors().setPalette(Palette::light());
    }

    // May be called again within a test, each time giving a new router with nothing pushed. The
    // old window must go before the router is assigned, since that destroys the router its view
    // refers to.
    void open(QSize size = {420, 700}) {
        window.reset();
        router = std::make_unique<vexo::XRouter>(std::make_shared<BlankHome>());
        window = std::make_unique<QWidget>();
        window->resize(size);
        auto* view = new vexo::XRouterView(*router, window.get());
        // No layout sizes the view; it takes the window's rectangle once, so the window must have
        // its size by now.
        view->setGeometry(window->rect());
        test::showActive(*window);
        QApplication::processEvents();
    }

    // Pushes the dialog and waits until it shows and holds the focus it starts with.
    vexo::ScreenFuture<bool> ask(const std::shared_ptr<TovikDialog>& dialog) {
        auto answer = router->push(dialog);
        // Waiting for the focus matters because press() sends keys to the focused widget, and a
        // key sent too early would miss the dialog. This is an EXPECT because a fatal gtest
        // assertion cannot be used in a function that returns a value.
        EXPECT_TRUE(waitUntil([&] {
            return dialog->frame() && dialog->frame()->isVisible() &&
                   QApplication::focusWidget() != nullptr &&
                   dialog->frame()->isAncestorOf(QApplication::focusWidget());
        }));
        return answer;
    }

    // Sends the key where the focus is, as a real key press would go, so the key cases also test
    // which widget the dialog focuses first. Being static, it can be called from the lambdas in
    // the case table, which capture nothing. A failed assertion here leaves only this function,
    // not the calling test.
    static void press(int key) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, static_cast<Qt::Key>(key));
    }

    // The plain question that several tests share; only the danger flag varies, as it moves the
    // starting focus and so changes what Enter does.
    static std::shared_ptr<TovikDialog> question(bool danger = false) {
        return std::make_shared<TovikDialog>(
            QStringLiteral("Cancel"), QStringLiteral("Unpin"), QStringLiteral("Unpin message?"),
            TovikDialog::Options{.body = QStringLiteral("It stays in the chat."),
                                 .danger = danger});
    }

    std::unique_ptr<vexo::XRouter> router;
    std::unique_ptr<QWidget> window;
};

TEST_F(DialogsTest, ButtonsKeysAndTheScrimAnswer) {
    struct Case {
        const char* name;
        bool danger;
        std::function<void(TovikDialog&)> act;
        // Confirming answers true. Every way of backing out leaves the result empty; false is not
        // used for it.
        std::optional<bool> expected;
    };
    // The last two kinds of case differ by focus: Enter confirms an ordinary question, but in a
    // danger dialog it lands on Cancel and gives an empty result. The scrim case clicks at 5, 5,
    // in the corner of the frame and away from the surface.
    const std::vector<Case> cases{
        {"confirm button", false, [](TovikDialog& d) { test::click(*d.confirmButton()); }, true},
        {"danger confirm button", true, [](TovikDialog& d) { test::click(*d.confirmButton()); },
         true},
        {"cancel button", false, [](TovikDialog& d) { test::click(*d.cancelButton()); }, {}},
        {"scrim", false, [](TovikDialog& d) { test::click(*d.frame(), QPointF(5, 5)); }, {}},
        {"escape", false, [](TovikDialog&) { press(Qt::Key_Escape); }, {}},
        {"enter", false, [](TovikDialog&) { press(Qt::Key_Return); }, true},
        {"keypad enter", false, [](TovikDialog&) { press(Qt::Key_Enter); }, true},
        {"enter in a danger dialog", true, [](TovikDialog&) { press(Qt::Key_Return); }, {}},
    };
    // One window serves all the cases, so each of them has to leave the stack empty before the
    // next dialog is pushed.
    open();
    for (const auto& c : cases) {
        auto dialog = question(c.danger);
        auto answer = ask(dialog);
        c.act(*dialog);
        // The future can complete before the dialog has left the router, which is why the stack is
        // waited for separately below.
        ASSERT_TRUE(waitUntil([&] { return answer.isCompleted(); })) << c.name;
        EXPECT_EQ(answer.result(), c.expected) << c.name;
        ASSERT_TRUE(waitUntil([&] { return router->stack().isEmpty(); })) << c.name;
    }
}

TEST_F(DialogsTest, ADangerDialogStartsOnCancelAndTapsOnTheSurfaceDoNotDismiss) {
    open();
    auto dialog = question(true);
    auto answer = ask(dialog);
    EXPECT_EQ(QApplication::focusWidget(), dialog->cancelButton());
    // The point is in the surface's own coordinates, so the tap lands inside the dialog and not on
    // the scrim.
    test::click(dialog->frame()->surface(), QPointF(20, 20));
    // Gives a wrong dismissal the chance to arrive before the answer is checked.
    QApplication::processEvents();
    EXPECT_FALSE(answer.isCompleted());
    test::click(*dialog->cancelButton());
    ASSERT_TRUE(waitUntil([&] { return answer.isCompleted(); }));
    EXPECT_EQ(answer.result(), std::nullopt);
}

TEST_F(DialogsTest, TheLinkFieldConfirmsOnlyAValidAddress) {
    open();
    auto dialog = std::make_shared<TovikDialog>(
        QStringLiteral("Cancel"), QStringLiteral("Save"), QStringLiteral("Link"),
        TovikDialog::Options{
            .field = DialogField{QStringLiteral("URL"), QString(), [](const QString& text) {
                                     const QUrl url(text, QUrl::StrictMode);
                                     return url.isValid() && !url.scheme().isEmpty() &&
                                            !url.host().isEmpty();
                                 }}});
    auto answer = ask(dialog);
    TovikTextField& field = *dialog->textField();
    EXPECT_EQ(QApplication::focusWidget(), &field.input()) << "the field takes the focus";
    EXPECT_FALSE(dialog->confirmButton()->isInertEnabled()) << "empty";

    QTest::keyClicks(&field.input(), QStringLiteral("not a link"));
    EXPECT_FALSE(dialog->confirmButton()->isInertEnabled());
    // Enter has to pass the same test as the button, so the answer must still be open after events
    // have run.
    QTest::keyClick(&field.input(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(answer.isCompleted()) << "Enter in the field does not bypass the test";

    // Selecting everything makes the new address replace the refused text; otherwise it would be
    // added to the end of "not a link".
    field.input().selectAll();
    QTest::keyClicks(&field.input(), QStringLiteral("https://tovik.test/a"));
    EXPECT_TRUE(dialog->confirmButton()->isInertEnabled()) << "enabled while typing";
    QTest::keyClick(&field.input(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return answer.isCompleted(); }));
    EXPECT_EQ(answer.result(), true);
    // The dialog has already answered, but the test's shared pointer keeps it alive, so the text
    // can still be read.
    EXPECT_EQ(dialog->fieldText(), QStringLiteral("https://tovik.test/a"));
}

TEST_F(DialogsTest, TheCheckboxStartsTickedAndFlipsOnEachTap) {
    open();
    auto dialog = std::make_shared<TovikDialog>(
        QStringLiteral("Cancel"), QStringLiteral("Pin"), QStringLiteral("Pin this message?"),
        TovikDialog::Options{.checkboxLabel = QStringLiteral("Notify all members")});
    auto answer = ask(dialog);
    EXPECT_TRUE(dialog->checkboxOn());
    // A screen reader hears a check box named by its label, in the dialog's state.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(dialog->checkbox());
    EXPECT_EQ(node->role(), QAccessible::CheckBox);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Notify all members"));
    EXPECT_TRUE(node->state().checked);
    test::click(*dialog->checkbox());
    EXPECT_FALSE(dialog->checkboxOn());
    // The node was fetched once, before the taps, so it must report the present state and not the
    // one it had when it was queried.
    EXPECT_FALSE(node->state().checked);
    test::click(*dialog->checkbox());
    EXPECT_TRUE(dialog->checkboxOn());
    // The box goes from ticked to off, on and off again. Ending on off matters: were it on, the
    // last check could not tell a kept state from the starting one.
    test::click(*dialog->checkbox());
    test::click(*dialog->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return answer.isCompleted(); }));
    EXPECT_EQ(answer.result(), true);
    EXPECT_FALSE(dialog->checkboxOn()) << "the caller reads the state after the answer";
}

// Whatever frames it, a dialog is one dialog node to a screen reader, named by its title.
TEST_F(DialogsTest, AScreenReaderMeetsOneDialogNamedByItsTitle) {
    open();
    auto dialog = question();
    ask(dialog);
    std::vector<QAccessibleInterface*> dialogs;
    // Visits the node and all its descendants, children in order. It is a std::function because a
    // lambda held by auto could not call itself by name.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        if (node->role() == QAccessible::Dialog) {
            dialogs.push_back(node);
        }
        for (int i = 0; i < node->childCount(); ++i) {
            walk(node->child(i));
        }
    };
    walk(QAccessible::queryAccessibleInterface(dialog->frame()));
    ASSERT_EQ(dialogs.size(), 1U) << "the surface and the content are not two dialogs";
    EXPECT_EQ(dialogs.front()->text(QAccessible::Name), QStringLiteral("Unpin message?"));

    // A screen's own content on the frame: named by the heading it holds, else its first text.
    const auto ink = [] { return QColor(Qt::black); };
    struct Case {
        const char* name;
        QAccessible::Role titleRole;
        bool textBefore;
    };
    // In the first case "Step 1 of 2" stands before the title, so the name can only be right if
    // the heading role wins over position. In the second there is no heading and the title is the
    // first text, with "English" after it as a wrong choice.
    for (const Case c : {Case{"heading", QAccessible::Heading, true},
                         Case{"first text", QAccessible::StaticText, false}}) {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        if (c.textBefore) {
            column->addWidget(new TextLabel(QStringLiteral("Step 1 of 2"), designText().body, ink));
        }
        auto* title = new TextLabel(QStringLiteral("Language"), designText().headline, ink);
        setAccessibleRole(*title, c.titleRole);
        column->addWidget(title);
        column->addWidget(new TextLabel(QStringLiteral("English"), designText().body, ink));
        // Built without a router or a window, since only the roles and names are read.
        ModalDialog frame([] {}, content, 400);
        QAccessibleInterface* surface = QAccessible::queryAccessibleInterface(&frame.surface());
        EXPECT_EQ(surface->role(), QAccessible::Dialog) << c.name;
        EXPECT_EQ(surface->text(QAccessible::Name), QStringLiteral("Language")) << c.name;
    }
}

TEST_F(DialogsTest, TextsAndWidthFollowTheWindow) {
    struct Case {
        QSize window;
        int width;
    };
    // The narrow window gives a surface 300 wide and the wide one 400. Each case opens its own
    // window, so the width is worked out afresh.
    for (const Case c : {Case{{420, 700}, 300}, Case{{1200, 800}, 400}}) {
        open(c.window);
        auto dialog = question();
        ask(dialog);
        EXPECT_EQ(dialog->frame()->surface().width(), c.width);
        // The labels are found by object name, so these names are shared with the dialog code and
        // have to change in both places. The assertions below stop the test before a missing label
        // is used.
        auto* title = dialog->frame()->findChild<TextLabel*>(QStringLiteral("dialog-title"));
        auto* body = dialog->frame()->findChild<TextLabel*>(QStringLiteral("dialog-body"));
        ASSERT_NE(title, nullptr);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(title->text(), QStringLiteral("Unpin message?"));
        EXPECT_EQ(body->text(), QStringLiteral("It stays in the chat."));
        EXPECT_EQ(dialog->cancelButton()->label(), QStringLiteral("Cancel"));
        EXPECT_EQ(dialog->confirmButton()->label(), QStringLiteral("Unpin"));
        EXPECT_EQ(dialog->cancelButton()->width(), dialog->confirmButton()->width())
            << "the two buttons share the row equally";
    }
}

TEST_F(DialogsTest, ALongVerbatimLinkWrapsAnywhereAndKeepsTheButtonsOnScreen) {
    // A zero-width space goes between the two letters, not at the ends, so a line may break there
    // without any visible mark.
    EXPECT_EQ(breakAnywhere(QStringLiteral("ab")), QStringLiteral("a\u200Bb"));
    // Two code points that draw one flag. A break between them would split it into two separate
    // signs, so the only break allowed is the one after the letter.
    const QString flag = QStringLiteral("\U0001F1E8\U0001F1F3");
    EXPECT_EQ(breakAnywhere(QStringLiteral("a") + flag), QStringLiteral("a\u200B") + flag)
        << "a flag is one cluster";

    // A window only 360 high against a link of 619 characters: unless the link's box is limited,
    // the buttons would be pushed out of view.
    open({420, 360});
    const QString link = QStringLiteral("https://tovik.test/") + QString(600, QLatin1Char('x'));
    auto dialog = std::make_shared<TovikDialog>(
        QStringLiteral("Cancel"), QStringLiteral("Open"), QStringLiteral("Open this link?"),
        TovikDialog::Options{
            .verbatim = link,
            .action = DialogAction{DesignIcons::copy, QStringLiteral("Copy link"), [] {}}});
    ask(dialog);
    auto* verbatim = dialog->frame()->findChild<TextLabel*>(QStringLiteral("dialog-verbatim"));
    ASSERT_NE(verbatim, nullptr);
    // A screen reader gets the link as it was given, without the break marks used for wrapping.
    EXPECT_EQ(verbatim->accessibleName(), link);
    const QRect surface = dialog->frame()->surface().geometry();
    // The surface may take the window's height less the margin above and below it.
    EXPECT_LE(surface.height(), 360 - 2 * ModalDialog::kMargin);
    // The button sits deeper in the widget tree, so its corner is mapped to the frame before it is
    // compared with the surface rectangle.
    const QRect confirm(dialog->confirmButton()->mapTo(dialog->frame(), QPoint(0, 0)),
                        dialog->confirmButton()->size());
    EXPECT_TRUE(surface.contains(confirm)) << "the buttons stay inside the dialog";
}

TEST_F(DialogsTest, TheVerbatimBoxGrowsWithItsTextAndScrollsInsideOnlyWhenItOverflows) {
    // Scrolling after the wheel turn is animated; with fake time the frames come from the loop
    // below and not from the real clock.
    test::FakeTime time;
    struct Case {
        const char* name;
        QString text;
        bool overflows;
    };
    const Case cases[] = {
        {"a short link", QStringLiteral("https://tovik.test/a"), false},
        {"a long link", QStringLiteral("https://tovik.test/") + QString(900, QLatin1Char('x')),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open({420, 700});
        auto dialog = std::make_shared<TovikDialog>(
            QStringLiteral("Cancel"), QStringLiteral("Open"), QStringLiteral("Open this link?"),
            TovikDialog::Options{.verbatim = c.text});
        ask(dialog);
        auto* box =
            dialog->frame()->findChild<vexo::ScrollView*>(QStringLiteral("dialog-verbatim-box"));
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->findChildren<QScrollBar*>().isEmpty()) << "no toolkit scrollbar";
        // The thin bar is a plain widget without its own meta object: find it by its type.
        DesktopScrollbar* bar = nullptr;
        // Keeps the first match among the direct children; a child of another type casts to null
        // and leaves the pointer unset.
        for (QObject* child : box->children()) {
            bar = bar ? bar : dynamic_cast<DesktopScrollbar*>(child);
        }
        ASSERT_NE(bar, nullptr);
        // The full height of the text at the box's width, from which the expected sizes follow. A
        // text 400 high, for example, leaves 400 - 160 = 240 to scroll, while one of 30 gets the
        // least box height, 40, and no scrolling.
        const int textHeight = box->content()->heightForWidth(box->width());
        if (c.overflows) {
            EXPECT_EQ(box->height(), 160) << "as tall as a few lines";
            EXPECT_DOUBLE_EQ(box->position().maxScrollExtent(), textHeight - 160);
        } else {
            EXPECT_EQ(box->height(), std::max(40, textHeight)) << "as tall as its text";
            EXPECT_DOUBLE_EQ(box->position().maxScrollExtent(), 0);
        }
        // The thumb has no rectangle when there is nothing to scroll.
        EXPECT_EQ(bar->thumbRect().isEmpty(), !c.overflows);

        // A wheel notch over the box scrolls its text when there is more of it.
        const QPointF at(box->width() / 2.0, box->height() / 2.0);
        // One notch towards the user is -120 in Qt's angle units. The pixel delta is left empty,
        // as with an ordinary mouse wheel.
        QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
        // Runs until the animation asks for no more frames; the limit of 100 ends the loop even if
        // it never settles.
        for (int i = 0; i < 100 && time.wantsFrames(); ++i) {
            time.frame();
        }
        EXPECT_EQ(box->position().pixels() > 0, c.overflows);
        EXPECT_EQ(bar->thumbShown() && !bar->thumbRect().isEmpty(), c.overflows);
        // The dialog leaves the router before the next case replaces the window and router.
        dialog->pop();
        QApplication::processEvents();
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
