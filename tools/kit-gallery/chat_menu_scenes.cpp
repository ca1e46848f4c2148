// The chat screen's acting side over a made-up group that the user owns: the message menu over
// the chat with its delete submenu, the selection mode with three messages ticked, the pinned
// banner above the stream and the list of pins; the menu of a link in a message and the
// composer's menu with its Format submenu; a long chat read further up, with its scrollbar and
// the scroll-to-bottom button counting the unread messages; a sent message halfway on its flight
// from the composer into the stream; and the header of a one-to-one chat with an official
// account.

#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "app/l10n/current_l10n.h"
#include "app/models/stream/section_kinds.h"
#include "app/pages/chat/chat_composing.h"
#include "app/pages/chat/chat_message_menu.h"
#include "app/pages/chat/chat_page.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/composer/composer_field.h"
#include "app/widgets/desktop_scrollbar.h"
#include "app/widgets/link_launcher.h"
#include "app/widgets/message/message_bubble.h"
#include "app/widgets/message/message_menu.h"
#include "app/widgets/stream/stream_scrollbar.h"
#include "app/widgets/stream/stream_view.h"
#include "tests/app/models/chat/fake_chat_dialog.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/app/widgets/secondary_click.h"
#include "tools/kit-gallery/gallery.h"
#include "vexo/src/navi/x_router.h"
#include "vexo/src/navi/x_router_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QWheelEvent>

#include <utility>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;

// Drives a ChatPage over a seeded FakeChatDialog into one state per picture and saves the results.
// writeChatMenuScenes walks its scene table for each look and sets reduced motion before each
// take. takeMenuScene then seeds the dialog, wires a ChatContext to a local router, shows the
// page, acts on its view as a user would and grabs the window. MenuSceneOps answers the message
// menu from a fixed list of pins. Time moves by the gallery's frames, so an action needs frames
// after it before it shows. The context's callbacks refer to locals of takeMenuScene, so the page
// must not outlive that call.
class MenuSceneHome final : public vexo::Screen {
public:
    QWidget* buildPresenter(QWidget* parent) override { return new QWidget(parent); }
};

// The user owns the group and its pins are given, the newest first.
class MenuSceneOps final : public ChatMessageOps {
public:
    explicit MenuSceneOps(std::vector<ChatPinnedMessage> pins) : _pins(std::move(pins)) {}

    // Built afresh on each call. isPinned compares with the constant and not with _pins, so the
    // extra notes of the long list, ids 102 to 130, do not count as pinned here.
    MessageMenuContext menuContext() override {
        MessageMenuContext context;
        context.column = MatrixColumn::owner;
        context.isGroup = true;
        context.myUid = FakeChatDialog::kMe;
        context.isPinned = [](std::int64_t id) { return id == kPinnedId; };
        return context;
    }
    // Relies on the order in which the pins were given: the front is the newest. An empty list, as
    // in the official scene, gives nullopt, since front() of an empty vector must not be read.
    std::optional<ChatPinnedMessage> newestPin() override {
        return _pins.empty() ? std::nullopt : std::optional(_pins.front());
    }
    // Counts the same list that livePins hands out, so number and list agree: 30 for the long
    // list, 0 for the official account and 1 for the other scenes.
    int pinCount() override { return static_cast<int>(_pins.size()); }
    std::vector<ChatPinnedMessage> livePins() override { return _pins; }
    // Fixed at false even in the flight scene, because the message on its way is kept in the
    // dialog's pending map and not here.
    bool queued(const QString&) override { return false; }
    bool withdraw(const QString&) override { return false; }
    // The coroutines from here on finish at once and change nothing, so the seeded chat stays as
    // it is whatever the menu asks for.
    QCoro::Task<void> deleteSent(std::vector<std::int64_t>, bool) override { co_return; }
    QCoro::Task<void> pin(std::int64_t, bool) override { co_return; }
    QCoro::Task<void> unpin(std::int64_t) override { co_return; }
    std::optional<proto::Message> heldWire(const Message&) override { return std::nullopt; }
    QCoro::Task<void> forwardTo(QString, std::vector<proto::Message>) override { co_return; }

    // Id of the first line that seedMenuScene adds, so the pin belongs to a message that is in the
    // chat. The text given to the pin in takeMenuScene has to match that line.
    static constexpr std::int64_t kPinnedId = 1;

private:
    std::vector<ChatPinnedMessage> _pins;
};

// No length is passed, so fromUtf16 reads up to the terminating zero; both arguments must have
// one, as u"" literals do.
QString menuScenePick(bool chinese, const char16_t* en, const char16_t* zh) {
    return QString::fromUtf16(chinese ? zh : en);
}

// Lays the common ground of the scenes: people, six messages, header and record. The other seed
// functions add to this state or replace parts of it, so they must run after it.
void seedMenuScene(FakeChatDialog& dialog, bool chinese) {
    dialog.people.addUser(FakeChatDialog::kMe, menuScenePick(chinese, u"Lin Xiao", u"林晓"));
    dialog.people.addUser(9, menuScenePick(chinese, u"Zed Park", u"朴泽德"));
    const std::int32_t me = static_cast<std::int32_t>(FakeChatDialog::kMe);
    const auto add = [&](std::int32_t id, std::int32_t sender, const char16_t* en,
                         const char16_t* zh) {
        proto::Message line = chatText(id, sender, menuScenePick(chinese, en, zh));
        line.setTimestamp(vexo::clock().now().toMSecsSinceEpoch() - (20 - id) * 60'000);
        dialog.add(line);
    };
    add(1, me, u"House rules: no tea bags on the table.", u"茶室规矩：桌上不放茶包。");
    add(2, 9, u"Noted! Green or black today?", u"收到！今天喝绿茶还是红茶？");
    add(3, me, u"Green, the new spring harvest.", u"绿茶，新到的春茶。");
    add(4, 9, u"I'll bring the small cups.", u"我带小茶杯来。");
    add(5, me, u"See you at three.", u"三点见。");
    // A message with a link over a word.
    const QString notes = menuScenePick(chinese, u"The tasting notes are here", u"品鉴笔记在这里");
    proto::Message linked = chatText(6, 9, notes);
    linked.setTimestamp(vexo::clock().now().toMSecsSinceEpoch() - 10 * 60'000);
    proto::Text body;
    body.setText(notes);
    proto::TextEntityHyperlink link;
    link.setUrl(QStringLiteral("https://tea.example/notes"));
    proto::TextEntity entity;
    // The link covers the end of the text, counted in QString's 16-bit units. The English text has
    // 26, so the offset is 22 and the length 4, the word "here"; the Chinese one has 7, which
    // gives offset 5 and length 2. A change of the wording must keep these numbers in step.
    entity.setOffset(static_cast<std::int32_t>(notes.size()) - (chinese ? 2 : 4));
    entity.setLength(chinese ? 2 : 4);
    entity.setEntity(proto::TextEntityEntityHyperlink{link});
    body.setEntities({entity});
    linked.setContent(
        proto::Content(proto::Content::Fields{.content = proto::ContentContentText{body}})
            .toBytes());
    dialog.add(linked);
    // A snapshot of the lines held so far. Lines added afterwards need the assignment again, as in
    // seedLongScene.
    dialog.stored = dialog.held;
    dialog.headerInfo = FakeChatDialog::groupHeader();
    dialog.headerInfo.title = menuScenePick(chinese, u"Tea Club", u"茶友会");
    dialog.headerInfo.memberCount = 12;
    // The last id is 6, the linked message from user 9, while both marks stop at 5, the user's own
    // newest line.
    dialog.record.setLastMessageId(6);
    dialog.record.setMaxDeliveredMessageId(5);
    dialog.record.setMaxCheckedMessageId(5);
}

// Forty more lines after the others, so that the chat scrolls, and 120 messages unread.
void seedLongScene(FakeChatDialog& dialog, bool chinese) {
    // Ids run from 7 to 46 and follow on from the linked message's 6. Every third line, starting
    // with the first, is the user's own; the rest come from user 9.
    for (std::int32_t i = 0; i < 40; ++i) {
        proto::Message line = chatText(
            7 + i, i % 3 == 0 ? static_cast<std::int32_t>(FakeChatDialog::kMe) : 9,
            chinese ? QStringLiteral("第 %1 杯：茶汤清亮，回甘明显。").arg(i + 1)
                    : QStringLiteral("Cup %1: a clear liquor with a sweet finish.").arg(i + 1));
        // Ten seconds apart: the first line is 450 seconds old and the last one 60, so the whole
        // run is newer than the linked message.
        line.setTimestamp(vexo::clock().now().toMSecsSinceEpoch() - (45 - i) * 10'000);
        dialog.add(line);
    }
    dialog.stored = dialog.held;
    // 46 is the id of the last line, 7 + 39, and must change together with the loop's bound.
    dialog.record.setMaxDeliveredMessageId(46);
    // Set by hand and not counted from the messages: the dialog holds 46 lines at this point.
    dialog.unread = 120;
}

// Opens the submenu of the menu's root panel, as hovering its row would.
void openMenuScenesSubmenu(MessageMenu& menu) {
    // Without a root panel the menu is left alone, and the picture shows it with no submenu.
    MessageMenuPanel* root = menu.rootPanel();
    if (!root) {
        return;
    }
    const std::vector<MenuAction>& rows = root->actions();
    // The index is needed to find the row's place on the screen for hoverOpen. The loop does not
    // stop at the first match, so a panel with several submenus would get one call for each, in
    // row order.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].submenu) {
            menu.hoverOpen(rows[i], root->rowGlobal(static_cast<int>(i)));
        }
    }
}

// The chat is a one-to-one chat with an official account.
void seedOfficialScene(FakeChatDialog& dialog, bool chinese) {
    // The new record replaces the group's, so the ids and marks from seedMenuScene are gone and
    // have to be set again. The six messages stay as they are.
    dialog.record = p2pDialog(9);
    dialog.record.setLastMessageId(6);
    dialog.record.setMaxDeliveredMessageId(5);
    dialog.record.setMaxCheckedMessageId(5);
    // Starts from a fresh header; otherwise the group's fields, such as the member count of 12,
    // would carry over.
    dialog.headerInfo = ChatHeaderInfo{};
    dialog.headerInfo.title = menuScenePick(chinese, u"Tea Weekly", u"茶周刊");
    dialog.headerInfo.avatarId = 9;
    dialog.headerInfo.peerUid = 9;
    dialog.headerInfo.official = true;
}

// The states that takeMenuScene can act out. banner and official have no branch in its chain of
// actions: the page is pictured as it stands once it has opened.
enum class MenuScene {
    menu,
    selection,
    banner,
    pins,
    longPins,
    link,
    composer,
    scrolled,
    flyIn,
    official
};

// Seeds, opens, acts, grabs and closes, in that order. An action that finds no view, section or
// row is skipped and the picture is still taken, so a scene that stops working shows up in its
// image and not as an error.
QImage takeMenuScene(Gallery& gallery, MenuScene scene, bool chinese, bool wide) {
    // The raw pointer is kept beside the owner because the dialog is moved away below, while the
    // flight scene's enqueue callback still has to write to it.
    auto* seeded = new FakeChatDialog;
    seedMenuScene(*seeded, chinese);
    if (scene == MenuScene::scrolled) {
        seedLongScene(*seeded, chinese);
    } else if (scene == MenuScene::official) {
        seedOfficialScene(*seeded, chinese);
    }
    std::unique_ptr<ChatDialog> owned(seeded);
    Message pinned;
    pinned.id = MenuSceneOps::kPinnedId;
    pinned.content.rich = Rich(menuScenePick(chinese, u"House rules: no tea bags on the table.",
                                             u"茶室规矩：桌上不放茶包。"),
                               {}, QList<UrlMatch>{});
    // A one-to-one chat has no pinned banner.
    std::vector<ChatPinnedMessage> pins;
    if (scene != MenuScene::official) {
        pins.push_back({MenuSceneOps::kPinnedId, pinned});
    }
    // The long list: more pins than four fifths of the window holds.
    for (int i = 2; scene == MenuScene::longPins && i <= 30; ++i) {
        Message note;
        // i runs from 2 to 30, so 29 notes with ids 102 to 130 join the first pin and make 30.
        // These ids lie clear of the chat's own messages 1 to 6.
        note.id = 100 + i;
        note.content.rich = Rich(chinese ? QStringLiteral("第 %1 条茶会笔记").arg(i)
                                         : QStringLiteral("Tea club note number %1").arg(i),
                                 {}, QList<UrlMatch>{});
        pins.push_back({100 + i, note});
    }

    // Router, window and launcher are declared before the page, so they are destroyed after it;
    // the callbacks in the context refer to the router and the launcher.
    vexo::XRouter router(std::make_shared<MenuSceneHome>());
    QWidget window;
    window.resize(wide ? QSize(760, 760) : QSize(420, 760));
    auto* routerView = new vexo::XRouterView(router, &window);
    // No layout keeps the view at the window's size, so the window has to be resized first.
    routerView->setGeometry(window.rect());

    ChatContext context;
    // Hands the dialog over once: the move leaves owned empty. The id is ignored, so the page
    // shows the dialog seeded above, whatever id it was opened with.
    context.dialog = [&owned](const QString&) { return std::move(owned); };
    context.menu.push = [&router](vexo::ScreenPtr screen) {
        return router.push(std::move(screen)).promise();
    };
    // The pins are captured by value and copied again for each MenuSceneOps, so the ops do not
    // depend on the local vector.
    context.menu.ops = [pins](ChatDialog&) -> std::unique_ptr<ChatMessageOps> {
        return std::make_unique<MenuSceneOps>(pins);
    };
    // The links of the bubbles, through a launcher over this window's router.
    LinkLauncher::Environment links;
    // Copies the function set a few lines above and so must come after it. Screens from links and
    // from menus then land on the same router.
    links.push = context.menu.push;
    // No link leads anywhere: route yields no screen and launch reports false. The toast and copy
    // callbacks do nothing.
    links.route = [](const QUrl&) { return vexo::ScreenPtr(); };
    links.toast = [](const QString&) {};
    links.copyText = [](const QString&) {};
    links.launch = [](QString) -> QCoro::Task<bool> { co_return false; };
    links.showMenu = [&router](const MenuLevel& level, QPoint at) {
        router.push(std::make_shared<MessageMenu>(level, at));
    };
    // The environment is moved in, so it must be complete before this line.
    LinkLauncher launcher(std::move(links));
    context.linkMenu = [&launcher](const QString& url, QPoint at) { launcher.menu(url, at); };
    if (scene == MenuScene::flyIn) {
        // Sending makes the local message that flies; the queue holds it as on its way.
        context.composing = [chinese, seeded](const QString&) {
            auto composing = std::make_unique<ChatComposing>();
            composing->send.myself = [chinese] {
                return std::make_shared<Member>(FakeChatDialog::kMe,
                                                menuScenePick(chinese, u"Lin Xiao", u"林晓"),
                                                MemberOptions{});
            };
            composing->send.enqueue = [seeded](EnqueueMessage request) {
                const auto* text = std::get_if<EnqueueText>(&request.kind);
                // A request of another kind, or one without a client id, is dropped: that id is
                // the key that ties the pending state to the message.
                if (!text || !text->clientMessageId) {
                    return;
                }
                proto::Message local =
                    chatText(0, static_cast<std::int32_t>(FakeChatDialog::kMe), text->text);
                local.setTimestamp(vexo::clock().now().toMSecsSinceEpoch());
                local.setClientMessageId(*text->clientMessageId);
                // The state is stored before changed() is called, so that a reader of the new
                // message finds it as Sending.
                seeded->pending[*text->clientMessageId] = PendingSendState::Sending;
                seeded->add(local);
                seeded->changed();
            };
            return composing;
        };
    }
    auto page = std::make_shared<ChatPage>(context, QStringLiteral("G-3"));
    router.push(page);
    showActive(window);
    // Gives the page a second of frames to open and settle. The view is still checked for null
    // below, and without it no action is tried.
    runFrames(gallery.time(), 1s);
    ChatView* view = page->view();
    ChatMessageMenu* actions = view ? view->messageMenu() : nullptr;
    if (actions) {
        const auto sectionOf = [view](std::int64_t id) { return view->model().sectionOf(id); };
        if (scene == MenuScene::menu) {
            if (const auto section = sectionOf(3)) {
                // The entries the chat's menu offers, on a menu screen of their own.
                auto menu = std::make_shared<MessageMenu>(actions->levelOf(section->message()),
                                                          window.mapToGlobal(QPoint(180, 260)));
                // The menu has to be on the router and have run some frames before its root panel
                // is asked for a submenu.
                router.push(menu);
                runFrames(gallery.time(), 500ms);
                openMenuScenesSubmenu(*menu);
            }
        } else if (scene == MenuScene::pins || scene == MenuScene::longPins) {
            actions->openPins();
        } else if (scene == MenuScene::link) {
            // A secondary click on the link of the newest message.
            if (StreamView* stream = view->stream()) {
                auto* row = dynamic_cast<ChatMessageRow*>(
                    stream->childOf(view->model().controller().newestSlot()));
                // A missing row gives an empty rectangle, and the scan below then does not start.
                const QRectF bubble = row ? row->bubbleRect() : QRectF();
                // Tries points two pixels apart, line by line from the top. hitTest counts from
                // the bubble's corner but the click from the row's, so the corner is added: a hit
                // at (41, 9) in a bubble at (50, 4) is clicked at (91, 13).
                for (double y = 1; row && y < bubble.height(); y += 2) {
                    std::optional<QPointF> at;
                    for (double x = 1; x < bubble.width() && !at; x += 2) {
                        if (row->bubble()->hitTest({x, y}).part == MessageBubble::Hit::Part::link) {
                            at = bubble.topLeft() + QPointF(x, y);
                        }
                    }
                    if (at) {
                        secondaryClick(*row, *at);
                        // Stops after one click; the next scan line would likely meet the same
                        // link and click again.
                        break;
                    }
                }
            }
        } else if (scene == MenuScene::composer) {
            // A word chosen in the composer and a right click on it.
            ComposerField& field = view->composer().field();
            field.setFocus();
            view->composerText().load(
                Rich(menuScenePick(chinese, u"See you at the tea house", u"茶馆见"), {},
                     QList<UrlMatch>{}));
            const int length = static_cast<int>(view->composerText().text().size());
            // Selects the end of the text. The English sentence has 24 characters, so the
            // selection runs from 24 - 9 = 15 to 24, the words "tea house". The numbers must
            // change with the wording.
            view->composerText().setValue(
                {view->composerText().text(), {length - (chinese ? 2 : 9), length}});
            // Lets the field take in the new text and selection before the click arrives.
            QApplication::processEvents();
            QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(8, 8),
                                         field.mapToGlobal(QPoint(8, 8)));
            QApplication::sendEvent(field.viewport(), &rightClick);
            runFrames(gallery.time(), 500ms);
            // The menu is found as the router's active screen. If the click opened none, the cast
            // gives null and the picture shows the composer without a menu.
            if (auto menu = std::dynamic_pointer_cast<MessageMenu>(router.activeScreen())) {
                openMenuScenesSubmenu(*menu);
            }
        } else if (scene == MenuScene::scrolled) {
            // Wheeled up a few screens; the scrollbar shows while the pointer is over it.
            if (StreamView* stream = view->stream()) {
                // An angle of 120 is one notch of a common wheel, and a positive y scrolls up
                // towards older lines. The frames after each notch let the stream move before the
                // next one comes.
                for (int i = 0; i < 12; ++i) {
                    const QPointF at(stream->width() / 2.0, stream->height() / 2.0);
                    QWheelEvent wheel(at, stream->mapToGlobal(at), QPoint(), QPoint(0, 120),
                                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                    QApplication::sendEvent(stream, &wheel);
                    runFrames(gallery.time(), 50ms);
                }
                if (StreamScrollbar* scrollbar = view->scrollbar()) {
                    // The thumb is asked for its place after the last notch, because scrolling
                    // moves it.
                    hover(scrollbar->bar(), scrollbar->bar().thumbRect().center());
                }
            }
        } else if (scene == MenuScene::selection) {
            for (const std::int64_t id : {2, 3, 5}) {
                if (const auto section = sectionOf(id)) {
                    // toggle flips the state, so an id listed twice would end up unticked.
                    // Messages 3 and 5 are the user's own and 2 is not, so the selection is a
                    // mixed one.
                    view->model().selection().toggle(section->message());
                }
            }
        } else if (scene == MenuScene::flyIn) {
            // Typed and sent; the picture is taken halfway through the flight.
            ComposerField& field = view->composer().field();
            field.setFocus();
            view->composerText().load(
                Rich(menuScenePick(chinese, u"On my way, ten minutes", u"我在路上，十分钟到"), {},
                     QList<UrlMatch>{}));
            QApplication::processEvents();
            // Sending by the Return key goes through the enqueue callback above, which puts the
            // message into the dialog and so starts the flight.
            key(field, Qt::Key_Return);
            // Frames with the stream's layout between them, as the event loop runs them.
            const auto flight = motion().scroll.duration() / 2;
            for (auto flown = 0ms; flown < flight; flown += 16ms) {
                QApplication::processEvents();
                gallery.time().frame(16ms);
            }
            QApplication::processEvents();
            // This branch grabs and returns by itself, because the common ending runs another 500
            // ms of frames before its grab and the flight would have moved on. The second of
            // frames afterwards lets the flight finish before the page is popped.
            QImage image = grabImage(window);
            runFrames(gallery.time(), 1s);
            router.popAll();
            runFrames(gallery.time(), 500ms);
            return image;
        }
    }
    QApplication::processEvents(); // the stream's layout after the selection changed
    runFrames(gallery.time(), 500ms);
    QImage image = grabImage(window);
    // The screens are popped while the router and the window still exist, and the frames that
    // follow give the closing time to end.
    router.popAll();
    runFrames(gallery.time(), 500ms);
    return image;
}

} // namespace TOVIK_UNITY_ID
} // namespace

// Saves 15 pictures for each look. A scene listed twice differs in its window width, so its name
// must differ too, or the two would be saved under one name.
void writeChatMenuScenes(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    struct Scene {
        const char* name;
        MenuScene scene;
        // The menu's submenu opens beside it where the window leaves room.
        bool wide;
        // The flight needs motion; every other picture shows where motion ends.
        bool moving;
    };
    const Scene scenes[] = {
        {"chat-message-menu-", MenuScene::menu, true, false},
        {"chat-selection-", MenuScene::selection, false, false},
        {"chat-pinned-banner-", MenuScene::banner, false, false},
        {"chat-pin-list-", MenuScene::pins, true, false},
        {"chat-pin-list-long-narrow-", MenuScene::longPins, false, false},
        {"chat-link-menu-", MenuScene::link, false, false},
        {"chat-link-menu-wide-", MenuScene::link, true, false},
        {"chat-composer-menu-", MenuScene::composer, true, false},
        {"chat-composer-menu-narrow-", MenuScene::composer, false, false},
        {"chat-scrolled-up-narrow-", MenuScene::scrolled, false, false},
        {"chat-scrolled-up-wide-", MenuScene::scrolled, true, false},
        {"chat-fly-in-narrow-", MenuScene::flyIn, false, true},
        {"chat-fly-in-wide-", MenuScene::flyIn, true, true},
        {"chat-official-narrow-", MenuScene::official, false, false},
        {"chat-official-wide-", MenuScene::official, true, false},
    };
    forEachLook([&](const PictureLook& look) {
        for (const Scene& scene : scenes) {
            // Set before each take, because the switch sits in the shared motion object and would
            // otherwise keep the value of the scene before.
            motion().setReducedMotion(!scene.moving);
            gallery.save(QString::fromLatin1(scene.name) + look.suffix,
                         takeMenuScene(gallery, scene.scene, look.chinese, scene.wide));
        }
    });
    // The last scene of the table leaves reduced motion on; this gives full motion back to
    // whatever is drawn next.
    motion().setReducedMotion(false);
}

} // namespace tovik::gallery
