// The chat screen's acting side over a made-up group that the user owns: the message menu over
// the chat with its delete submenu, the selection mode with three messages ticked, the pinned
// banner above the stream and the list of pins.

#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "app/l10n/current_l10n.h"
#include "app/models/stream/section_kinds.h"
#include "app/pages/chat/chat_message_menu.h"
#include "app/pages/chat/chat_page.h"
#include "app/widgets/message/message_menu.h"
#include "app/widgets/stream/stream_view.h"
#include "tests/app/models/chat/fake_chat_dialog.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tools/kit-gallery/gallery.h"
#include "vexo/src/navi/x_router.h"
#include "vexo/src/navi/x_router_view.h"

#include <QApplication>

namespace tovik::gallery {
namespace {

using namespace tovik::test;
using namespace std::chrono_literals;

class MenuSceneHome final : public vexo::Screen {
public:
    QWidget* buildPresenter(QWidget* parent) override { return new QWidget(parent); }
};

// The user owns the group and its pins are given, the newest first.
class MenuSceneOps final : public ChatMessageOps {
public:
    explicit MenuSceneOps(std::vector<ChatPinnedMessage> pins) : _pins(std::move(pins)) {}

    MessageMenuContext menuContext() override {
        MessageMenuContext context;
        context.column = MatrixColumn::owner;
        context.isGroup = true;
        context.myUid = FakeChatDialog::kMe;
        context.isPinned = [](std::int64_t id) { return id == kPinnedId; };
        return context;
    }
    std::optional<ChatPinnedMessage> newestPin() override { return _pins.front(); }
    int pinCount() override { return static_cast<int>(_pins.size()); }
    std::vector<ChatPinnedMessage> livePins() override { return _pins; }
    bool queued(const QString&) override { return false; }
    bool withdraw(const QString&) override { return false; }
    QCoro::Task<void> deleteSent(std::vector<std::int64_t>, bool) override { co_return; }
    QCoro::Task<void> pin(std::int64_t, bool) override { co_return; }
    QCoro::Task<void> unpin(std::int64_t) override { co_return; }
    std::optional<proto::Message> heldWire(const Message&) override { return std::nullopt; }
    QCoro::Task<void> forwardTo(QString, std::vector<proto::Message>) override { co_return; }

    static constexpr std::int64_t kPinnedId = 1;

private:
    std::vector<ChatPinnedMessage> _pins;
};

QString menuScenePick(bool chinese, const char16_t* en, const char16_t* zh) {
    return QString::fromUtf16(chinese ? zh : en);
}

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
    dialog.stored = dialog.held;
    dialog.headerInfo = FakeChatDialog::groupHeader();
    dialog.headerInfo.title = menuScenePick(chinese, u"Tea Club", u"茶友会");
    dialog.headerInfo.memberCount = 12;
    dialog.record.setLastMessageId(5);
    dialog.record.setMaxDeliveredMessageId(5);
    dialog.record.setMaxCheckedMessageId(5);
}

enum class MenuScene { menu, selection, banner, pins, longPins };

QImage takeMenuScene(Gallery& gallery, MenuScene scene, bool chinese) {
    auto* seeded = new FakeChatDialog;
    seedMenuScene(*seeded, chinese);
    std::unique_ptr<ChatDialog> owned(seeded);
    Message pinned;
    pinned.id = MenuSceneOps::kPinnedId;
    pinned.content.rich = Rich(menuScenePick(chinese, u"House rules: no tea bags on the table.",
                                             u"茶室规矩：桌上不放茶包。"),
                               {}, QList<UrlMatch>{});
    std::vector<ChatPinnedMessage> pins{{MenuSceneOps::kPinnedId, pinned}};
    // The long list: more pins than four fifths of the window holds.
    for (int i = 2; scene == MenuScene::longPins && i <= 30; ++i) {
        Message note;
        note.id = 100 + i;
        note.content.rich = Rich(chinese ? QStringLiteral("第 %1 条茶会笔记").arg(i)
                                         : QStringLiteral("Tea club note number %1").arg(i),
                                 {}, QList<UrlMatch>{});
        pins.push_back({100 + i, note});
    }

    vexo::XRouter router(std::make_shared<MenuSceneHome>());
    QWidget window;
    // The menu's submenu opens beside it where the window leaves room.
    const bool wide = scene == MenuScene::menu || scene == MenuScene::pins;
    window.resize(wide ? QSize(760, 760) : QSize(420, 760));
    auto* routerView = new vexo::XRouterView(router, &window);
    routerView->setGeometry(window.rect());

    ChatContext context;
    context.dialog = [&owned](const QString&) { return std::move(owned); };
    context.menu.push = [&router](vexo::ScreenPtr screen) {
        return router.push(std::move(screen)).promise();
    };
    context.menu.ops = [pins](ChatDialog&) -> std::unique_ptr<ChatMessageOps> {
        return std::make_unique<MenuSceneOps>(pins);
    };
    auto page = std::make_shared<ChatPage>(context, QStringLiteral("G-3"));
    router.push(page);
    showActive(window);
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
                router.push(menu);
                runFrames(gallery.time(), 500ms);
                if (MessageMenuPanel* root = menu->rootPanel()) {
                    const std::vector<MenuAction>& rows = root->actions();
                    for (std::size_t i = 0; i < rows.size(); ++i) {
                        if (rows[i].submenu) {
                            menu->hoverOpen(rows[i], root->rowGlobal(static_cast<int>(i)));
                        }
                    }
                }
            }
        } else if (scene == MenuScene::pins || scene == MenuScene::longPins) {
            actions->openPins();
        } else if (scene == MenuScene::selection) {
            for (const std::int64_t id : {2, 3, 5}) {
                if (const auto section = sectionOf(id)) {
                    view->model().selection().toggle(section->message());
                }
            }
        }
    }
    QApplication::processEvents(); // the stream's layout after the selection changed
    runFrames(gallery.time(), 500ms);
    QImage image = grabImage(window);
    router.popAll();
    runFrames(gallery.time(), 500ms);
    return image;
}

} // namespace

void writeChatMenuScenes(Gallery& gallery) {
    motion().setReducedMotion(true);
    forEachLook([&](const PictureLook& look) {
        gallery.save(QStringLiteral("chat-message-menu-") + look.suffix,
                     takeMenuScene(gallery, MenuScene::menu, look.chinese));
        gallery.save(QStringLiteral("chat-selection-") + look.suffix,
                     takeMenuScene(gallery, MenuScene::selection, look.chinese));
        gallery.save(QStringLiteral("chat-pinned-banner-") + look.suffix,
                     takeMenuScene(gallery, MenuScene::banner, look.chinese));
        gallery.save(QStringLiteral("chat-pin-list-") + look.suffix,
                     takeMenuScene(gallery, MenuScene::pins, look.chinese));
        gallery.save(QStringLiteral("chat-pin-list-long-narrow-") + look.suffix,
                     takeMenuScene(gallery, MenuScene::longPins, look.chinese));
    });
    motion().setReducedMotion(false);
}

} // namespace tovik::gallery
