// The running program as a screen reader and the keyboard meet it: chat-list rows are list items
// named by what they show, messages are texts with their sender, time and words (one's own with
// their delivery), the composer's field and buttons are named, nothing hidden is read out, and
// a user who has only the keyboard signs in, reads Bob's newest message, answers it from its
// menu's Reply, copies it from the menu and leaves the chat with Escape.

#include "app/core/db/account_schema.h"
#include "app/core/db/local_db.h"
#include "app/l10n/current_l10n.h"
#include "app/models/message_view/message_stamp_text.h"
#include "app/pages/auth/auth_page.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/composer/composer_field.h"
#include "app/widgets/composer/composer_strips.h"
#include "app/widgets/kit_accessibility.h"
#include "app/widgets/message/message_menu.h"
#include "app/widgets/text_label.h"
#include "tests/app/shell/chat_launch_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <functional>
#include <vector>

using namespace tovik;
using namespace std::chrono_literals;
using tovik::test::runTask;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

// Every node under `node` (itself included), depth first.
void collect(QAccessibleInterface* node, std::vector<QAccessibleInterface*>& into) {
    if (!node || into.size() > 20000) {
        return;
    }
    into.push_back(node);
    for (int i = 0; i < node->childCount(); ++i) {
        collect(node->child(i), into);
    }
}

std::vector<QAccessibleInterface*> treeOf(QWidget& root) {
    std::vector<QAccessibleInterface*> nodes;
    collect(QAccessible::queryAccessibleInterface(&root), nodes);
    return nodes;
}

QAccessibleInterface* nodeOf(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// Counts the mouse presses anywhere in the program.
class MousePresses final : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonDblClick) {
            ++count;
        }
        return false;
    }
};

class AccessibilityLaunchTest : public test::ChatLaunchTest {
protected:
    void TearDown() override {
        currentLanguage().setLocale(UiLocale{QStringLiteral("en")});
        test::ChatLaunchTest::TearDown();
    }

    // Presses `key` where the keyboard focus is, or on the window while nothing has it.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focused = QApplication::focusWidget();
        QWidget* target = focused ? focused : _root.get();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
        QCoreApplication::processEvents();
    }

    // Presses `key` until `reached` holds, at most `limit` times.
    bool pressUntil(int key, const std::function<bool()>& reached, int limit = 40,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        for (int i = 0; i < limit && !reached(); ++i) {
            press(key, modifiers);
        }
        return reached();
    }

    template <typename Widget> static Widget* focused() {
        return qobject_cast<Widget*>(QApplication::focusWidget());
    }
};

TEST_F(AccessibilityLaunchTest, AScreenReaderReadsTheListTheChatAndTheComposerInBothLanguages) {
    RootHost& root = launchAliceBesideBob({1200, 800});
    bobSends(QStringLiteral("Should I bring the big teapot or the small one?"));
    bobSends(QStringLiteral("And the biscuits!"));
    DialogTile* tile = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            tile = home()->chatList()->list().tileOf(direct);
            return tile && tile->isVisible() && tile->row().unread == 2 &&
                   tile->row().preview == QStringLiteral("And the biscuits!");
        },
        20s));

    // A row is one list item named by its title, preview, unread count and time.
    QAccessibleInterface* row = nodeOf(tile);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_EQ(row->text(QAccessible::Name),
              QStringLiteral("Bob, And the biscuits!, 2 unread, ") + tile->timeText());
    EXPECT_EQ(row->childCount(), 0) << "its avatar and badge are part of its name";
    // The list holds only the rows that are built.
    QAccessibleInterface* list = row->parent();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    int items = 0;
    for (int i = 0; i < list->childCount(); ++i) {
        items += list->child(i)->role() == QAccessible::ListItem ? 1 : 0;
    }
    EXPECT_EQ(items, home()->chatList()->list().builtTiles());

    ChatView* view = openFromList(direct);
    ASSERT_NE(view, nullptr);
    const std::int64_t question = bobSends(QStringLiteral("Milk or lemon?"));
    ASSERT_TRUE(waitUntil([&] { return rowOf(*view, question) != nullptr; }, 20s));
    view->composer().field().setPlainText(QStringLiteral("Lemon, please."));
    QTest::keyClick(&view->composer().field(), Qt::Key_Return);
    ChatMessageRow* own = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (auto* candidate : view->stream()->findChildren<ChatMessageRow*>()) {
                if (candidate->isVisible() && candidate->section() &&
                    candidate->readerText().endsWith(QStringLiteral(": Lemon, please.")) &&
                    candidate->readerState() == QStringLiteral("delivered")) {
                    own = candidate;
                }
            }
            return own != nullptr;
        },
        20s))
        << "Alice's answer reaches Bob";

    // A message is a text: sender, time and words; one's own says how far it got.
    ChatMessageRow* bobs = rowOf(*view, question);
    QAccessibleInterface* message = nodeOf(bobs);
    EXPECT_EQ(message->role(), QAccessible::StaticText);
    const QString time = MessageStampText::timestampText(bobs->section()->message().stamp, l10n());
    EXPECT_EQ(message->text(QAccessible::Name),
              QStringLiteral("Bob, %1: Milk or lemon?").arg(time));
    EXPECT_TRUE(message->text(QAccessible::Description).isEmpty());
    QAccessibleInterface* mine = nodeOf(own);
    EXPECT_TRUE(mine->text(QAccessible::Name).startsWith(QStringLiteral("Alice, ")));
    EXPECT_EQ(mine->text(QAccessible::Description), QStringLiteral("delivered"));
    // The stream is a list of the messages built for what is in view.
    QAccessibleInterface* stream = nodeOf(view->stream());
    EXPECT_EQ(stream->role(), QAccessible::List);
    ASSERT_GT(stream->childCount(), 0);
    for (int i = 0; i < stream->childCount(); ++i) {
        QObject* child = stream->child(i)->object();
        ASSERT_TRUE(child && child->isWidgetType());
        EXPECT_TRUE(static_cast<QWidget*>(child)->isVisible()) << "spare rows are not read";
    }

    // The composer: the field named by its hint, its controls buttons even while idle.
    Composer& composer = view->composer();
    EXPECT_EQ(nodeOf(&composer.field())->text(QAccessible::Name),
              QStringLiteral("Type a message..."));
    QAccessibleInterface* send = nodeOf(&composer.sendButton());
    EXPECT_EQ(send->role(), QAccessible::Button);
    EXPECT_EQ(send->text(QAccessible::Name), QStringLiteral("Send"));
    EXPECT_TRUE(send->state().disabled) << "nothing to send yet";
    for (ComposerGlyphButton* control : {composer.attachButton(), composer.emojiButton()}) {
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(nodeOf(control)->role(), QAccessible::Button);
        EXPECT_FALSE(nodeOf(control)->text(QAccessible::Name).isEmpty());
    }

    // The program's own widgets never list a hidden child, however deep.
    for (QAccessibleInterface* node : treeOf(root)) {
        auto* parent = dynamic_cast<KitAccessible*>(node->parent());
        if (parent && parent->state().invisible) {
            continue; // what lies in a hidden container goes with it
        }
        if (parent && node->object() && node->object()->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(node->object());
            EXPECT_TRUE(widget->isVisible())
                << "hidden in the tree: " << widget->metaObject()->className() << " \""
                << node->text(QAccessible::Name).toStdString() << "\" in "
                << parent->object()->metaObject()->className();
        }
    }

    // The same screen in Chinese.
    currentLanguage().setLocale(UiLocale{QStringLiteral("zh")});
    QCoreApplication::processEvents();
    EXPECT_EQ(nodeOf(&composer.field())->text(QAccessible::Name), QStringLiteral("输入消息..."));
    EXPECT_EQ(send->text(QAccessible::Name), QStringLiteral("发送"));
    EXPECT_EQ(mine->text(QAccessible::Description), QStringLiteral("已送达"));
    ASSERT_TRUE(waitUntil([&] {
        tile = home()->chatList()->list().tileOf(direct);
        return tile != nullptr;
    }));
    EXPECT_TRUE(nodeOf(tile)->text(QAccessible::Name).startsWith(QStringLiteral("Bob, ")));
}

TEST_F(AccessibilityLaunchTest, OnlyTheKeyboardSignsInAnswersBobCopiesHisMessageAndLeavesTheChat) {
    // Bob is on his own client; Alice's program starts at the sign-in page.
    device = runTask(db::DeviceDb::openAt(dataRoot(), keyring));
    useConfig(configWith(1, {gateway}));
    bob = std::make_unique<test::SecondClient>(*sim, *configs, wireAccountServices);
    bob->signIn("bob", "bob12345");
    direct = directDialogOf("alice", "bob");
    const std::int64_t teapot =
        bobSends(QStringLiteral("Should I bring the big teapot or the small one?"));
    RootHost& root = launch();
    root.resize(1200, 800);
    MousePresses mice;
    qApp->installEventFilter(&mice);

    ASSERT_TRUE(waitUntil([&] { return shows<AuthPage>(); }, 20s));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() != nullptr; }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("alice"));
    press(Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("alice123"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil(
        [&] { return home() && home()->chatList() && home()->chatList()->list().tileOf(direct); },
        30s));

    // Tab reaches the chat list; the arrows walk it to Bob's row; Enter opens the chat.
    ASSERT_TRUE(pressUntil(Qt::Key_Tab, [&] { return focused<DialogTile>() != nullptr; }));
    const auto onBobsRow = [&] {
        return focused<DialogTile>() && focused<DialogTile>()->row().dialogId == direct;
    };
    ASSERT_TRUE(pressUntil(Qt::Key_Down, onBobsRow) || pressUntil(Qt::Key_Up, onBobsRow));
    press(Qt::Key_Return);
    ChatView* view = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            view = chatOf(direct);
            return view && view->isVisible() && rowOf(*view, teapot);
        },
        20s));

    // Shift+Tab lands on the messages' tab stop: the newest in view, Bob's question, read out.
    QStringList walked;
    ASSERT_TRUE(pressUntil(
        Qt::Key_Tab,
        [&] {
            QWidget* at = QApplication::focusWidget();
            walked << (at ? QString::fromLatin1(at->metaObject()->className())
                          : QStringLiteral("-"));
            return focused<ChatMessageRow>() != nullptr;
        },
        60, Qt::ShiftModifier))
        << walked.join(QStringLiteral(" ")).toStdString()
        << "; tab stops among the messages: " << [&] {
               int stops = 0;
               for (auto* row : view->stream()->findChildren<ChatMessageRow*>()) {
                   stops += row->isVisible() && row->focusPolicy() == Qt::StrongFocus ? 1 : 0;
               }
               return stops;
           }();
    ChatMessageRow* message = focused<ChatMessageRow>();
    EXPECT_EQ(message->section()->message().id, teapot);
    EXPECT_TRUE(nodeOf(message)
                    ->text(QAccessible::Name)
                    .endsWith(QStringLiteral(": Should I bring the big teapot or the small one?")));

    // Its menu from the keyboard: Reply, then the answer goes from the composer.
    const auto openMenu = [&] {
        press(Qt::Key_F10, Qt::ShiftModifier);
        std::shared_ptr<MessageMenu> menu;
        EXPECT_TRUE(waitUntil([&] {
            menu = std::dynamic_pointer_cast<MessageMenu>(app().router().activeScreen());
            return menu && menu->rootPanel() && menu->rootPanel()->isVisible() &&
                   focused<MessageMenuPanel>();
        })) << "the menu takes the keyboard";
        return menu;
    };
    const auto choose = [&](const QString& label) {
        MessageMenuPanel* panel = focused<MessageMenuPanel>();
        ASSERT_NE(panel, nullptr);
        QAccessibleInterface* node = nodeOf(panel);
        ASSERT_EQ(node->role(), QAccessible::PopupMenu);
        int index = -1;
        for (int i = 0; i < node->childCount(); ++i) {
            EXPECT_EQ(node->child(i)->role(), QAccessible::MenuItem);
            if (node->child(i)->text(QAccessible::Name) == label) {
                index = i;
            }
        }
        ASSERT_GE(index, 0) << label.toStdString() << " is offered";
        ASSERT_TRUE(pressUntil(Qt::Key_Down, [&] { return panel->focusedRow() == index; }));
        press(Qt::Key_Return);
    };
    const auto menuClosed = [&] {
        return waitUntil(
            [&] { return !std::dynamic_pointer_cast<MessageMenu>(app().router().activeScreen()); });
    };
    ASSERT_NE(openMenu(), nullptr);
    choose(QStringLiteral("Reply"));
    ASSERT_TRUE(menuClosed()) << "choosing closes the menu";
    Composer& composer = view->composer();
    ASSERT_TRUE(waitUntil([&] { return composer.field().hasFocus(); }))
        << "Reply hands the keys to the composer";
    ASSERT_TRUE(composer.replyStrip() && composer.replyStrip()->isVisible());

    // The answer goes with Enter, and the composer keeps the keys for the next one.
    const QString answer = QStringLiteral("The big one, please.");
    QTest::keyClicks(QApplication::focusWidget(), answer);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil(
        [&] {
            for (auto* row : view->stream()->findChildren<ChatMessageRow*>()) {
                const MessageSection* section = row->section();
                if (row->isVisible() && section && section->message().reply &&
                    section->message().reply->id == teapot && section->message().content.rich &&
                    section->message().content.rich->text() == answer) {
                    return true;
                }
            }
            return false;
        },
        20s))
        << "the reply shows in the chat";
    EXPECT_TRUE(composer.field().hasFocus()) << "the composer keeps the keys after sending";
    EXPECT_TRUE(composer.field().toPlainText().isEmpty());

    // Back to Bob's message, which the messages' tab stop remembers; its menu copies it, and
    // the keys come back to it when the menu closes.
    const auto onTeapot = [&] {
        ChatMessageRow* row = focused<ChatMessageRow>();
        return row && row->section() && row->section()->message().id == teapot;
    };
    ASSERT_TRUE(pressUntil(Qt::Key_Tab, onTeapot, 10, Qt::ShiftModifier));
    QGuiApplication::clipboard()->clear();
    ASSERT_NE(openMenu(), nullptr);
    choose(QStringLiteral("Copy"));
    ASSERT_TRUE(menuClosed());
    EXPECT_TRUE(waitUntil([&] {
        return QGuiApplication::clipboard()->text() ==
               QStringLiteral("Should I bring the big teapot or the small one?");
    })) << "copied: "
        << QGuiApplication::clipboard()->text().toStdString();
    EXPECT_TRUE(waitUntil(onTeapot)) << "the keys return to the message the menu was opened on";

    // Escape from the menu gives the keys back the same way.
    ASSERT_NE(openMenu(), nullptr);
    press(Qt::Key_Escape);
    ASSERT_TRUE(menuClosed()) << "Escape closes the menu";
    EXPECT_TRUE(waitUntil(onTeapot));

    // Escape leaves the chat: the list shows with the keys on Bob's row.
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return chatOf(direct) == nullptr; })) << "the chat closes";
    EXPECT_TRUE(waitUntil(onBobsRow)) << "the keys are on the row of the chat just left";
    qApp->removeEventFilter(&mice);
    EXPECT_EQ(mice.count, 0) << "no mouse was used";
}

} // namespace TOVIK_UNITY_ID
} // namespace
