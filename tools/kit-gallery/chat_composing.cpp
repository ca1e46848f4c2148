// The chat screen while composing: the mention suggestions of a group, the command suggestions
// of a bot chat and the emoji panel under the composer, narrow and wide.

#include "app/pages/chat/chat_composing.h"

#include "app/core/design/design_colors.h"
#include "app/core/platform/device.h"
#include "app/l10n/current_l10n.h"
#include "app/models/emoji/emoji_recents.h"
#include "app/models/keyboard.h"
#include "app/pages/chat/chat_composer_controller.h"
#include "app/pages/chat/chat_page.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/page_scaffold.h"
#include "shared/proto/messages/message_content.h"
#include "tests/app/models/chat/fake_chat_dialog.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tools/kit-gallery/gallery.h"
#include "vexo/src/core/app_lifecycle.h"
#include "vexo/src/window/x_keyboard.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QPainter>
#include <QWindow>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;

enum class ComposingScene { mentions, commands, emoji };

// Who the suggestions offer: a few people and a bot's commands.
class ComposingPeople final : public ComposerSuggestionSource {
public:
    explicit ComposingPeople(bool chinese) : _chinese(chinese) {}

    std::vector<std::shared_ptr<Member>> knownMembers() const override {
        const auto person = [](std::int64_t uid, const char* name, const QString& nickname) {
            MemberOptions options;
            options.nickname = nickname;
            return std::make_shared<Member>(uid, QString::fromLatin1(name), options);
        };
        return {person(9, "zed", pick(u"Zed Park", u"朴泽德")),
                person(10, "ana", pick(u"Ana Ruiz", u"安娜")),
                person(11, "mei", pick(u"Mei Lin", u"林美")),
                person(12, "omar", pick(u"Omar Haddad", u"奥马尔"))};
    }

    std::vector<proto::BotCommand> commands() const override {
        const auto command = [](const char* word, const QString& desc) {
            proto::BotCommand c;
            c.setCmd(QString::fromLatin1(word));
            c.setDesc(desc);
            return c;
        };
        return {command("start", pick(u"Say hello", u"打个招呼")),
                command("help", pick(u"What I can do", u"我能做什么")),
                command("weather", pick(u"Today's weather", u"今天的天气"))};
    }

private:
    QString pick(const char16_t* en, const char16_t* zh) const {
        return QString::fromUtf16(_chinese ? zh : en);
    }
    bool _chinese;
};

void seedComposingChat(FakeChatDialog& dialog, bool group, bool chinese) {
    const auto pick = [chinese](const char16_t* en, const char16_t* zh) {
        return QString::fromUtf16(chinese ? zh : en);
    };
    dialog.people.addUser(FakeChatDialog::kMe, pick(u"Lin Xiao", u"林晓"));
    dialog.people.addUser(9, pick(u"Zed Park", u"朴泽德"));
    const qint64 now = vexo::clock().now().toMSecsSinceEpoch();
    const auto add = [&](std::int32_t id, std::int64_t sender, const QString& text, qint64 ago) {
        proto::Message m = chatText(id, static_cast<std::int32_t>(sender), text);
        m.setTimestamp(now - ago);
        dialog.add(m);
    };
    if (group) {
        add(1, 9, pick(u"Tasting at three, the small room upstairs.", u"三点品茶，楼上小房间。"),
            900'000);
        add(2, FakeChatDialog::kMe, pick(u"I'll bring the notes.", u"我带上笔记。"), 840'000);
        add(3, 9, pick(u"Who is bringing the cups on Saturday?", u"周六谁带茶杯？"), 600'000);
        add(4, FakeChatDialog::kMe, pick(u"Not me, I have the kettle.", u"我不带，我带水壶。"),
            540'000);
        dialog.record = groupDialog(3);
        dialog.headerInfo = FakeChatDialog::groupHeader();
        dialog.headerInfo.title = pick(u"Tea Club", u"茶友会");
        dialog.headerInfo.memberCount = 12;
    } else {
        add(1, FakeChatDialog::kMe, QStringLiteral("/start"), 900'000);
        add(2, 9, pick(u"Hi! I answer these commands.", u"你好！我会回答这些命令。"), 880'000);
        add(3, FakeChatDialog::kMe, QStringLiteral("/weather"), 600'000);
        add(4, 9, pick(u"Sunny, 24 degrees.", u"晴，24 度。"), 590'000);
        dialog.record = p2pDialog(9);
        dialog.headerInfo = ChatHeaderInfo{};
        dialog.headerInfo.title = pick(u"Helper", u"小助手");
        dialog.headerInfo.avatarId = 9;
        dialog.headerInfo.peerUid = 9;
        dialog.headerInfo.bot = true;
    }
    dialog.stored = dialog.held;
    dialog.record.setFirstMessageId(1);
    dialog.record.setLastMessageId(4);
}

// A keyboard model without a system keyboard, and recents that live in memory only.
struct ComposingKeyboard {
    ComposingKeyboard() {
        tracker = std::make_unique<vexo::XKeyboard>(vexo::KeyboardFunctions{});
        view.resize(420, 820);
        device = std::make_unique<Device>([this] { return &view; }, insets, lifecycle);
        keyboard = std::make_unique<Keyboard>(
            *tracker, *device, std::make_unique<EmojiRecents>([]() -> std::optional<QString> {
                return std::nullopt;
            }));
    }

    QWindow view;
    std::unique_ptr<vexo::XKeyboard> tracker;
    vexo::XInsets insets{[] { return vexo::EdgeInsets{}; }};
    vexo::ManualAppLifecycle lifecycle;
    std::unique_ptr<Device> device;
    std::unique_ptr<Keyboard> keyboard;
};

// Typed as an input method commits it (the test key helper knows ASCII only).
void commitComposingText(ComposerField& field, const QString& text) {
    QInputMethodEvent typed;
    typed.setCommitString(text);
    QApplication::sendEvent(&field, &typed);
}

QImage takeComposing(Gallery& gallery, ComposingScene scene, bool wide, bool chinese) {
    ComposingKeyboard keys;
    FakeChatDialog dialog;
    seedComposingChat(dialog, scene != ComposingScene::commands, chinese);
    ChatContext context;
    context.keyboard = keys.keyboard.get();
    context.composing = [chinese](const QString&) {
        auto composing = std::make_unique<ChatComposing>();
        composing->suggestions = std::make_unique<ComposingPeople>(chinese);
        return composing;
    };
    ChatViewModel model(dialog);
    model.start();
    QWidget window;
    window.resize(wide ? QSize(1100, 760) : QSize(420, 820));
    ChatView* view = &showChatInWindow(window, model, dialog, context, wide);
    ComposerField& field = view->composer().field();
    field.setFocus();
    switch (scene) {
    case ComposingScene::mentions:
        commitComposingText(field, chinese ? QStringLiteral("问问 @") : QStringLiteral("Ask @"));
        break;
    case ComposingScene::commands:
        commitComposingText(field, QStringLiteral("/"));
        break;
    case ComposingScene::emoji:
        commitComposingText(field,
                            chinese ? QStringLiteral("好的 ") : QStringLiteral("Sounds good "));
        keys.keyboard->recents().recordAll({"🍵", "🎉", "👍"});
        view->composing().toggleEmojiKeyboard();
        break;
    }
    runFrames(gallery.time(), 1s);
    QApplication::sendPostedEvents();
    runFrames(gallery.time(), 100ms);
    QImage image = grabImage(window);
    if (wide) {
        paintChatListStrip(image);
    }
    delete view;
    model.close();
    return image;
}

} // namespace TOVIK_UNITY_ID
} // namespace

void writeChatComposing(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    const std::pair<ComposingScene, const char*> scenes[] = {{ComposingScene::mentions, "mentions"},
                                                             {ComposingScene::commands, "commands"},
                                                             {ComposingScene::emoji, "emoji"}};
    forEachLook([&](const PictureLook& look) {
        for (const auto& [scene, name] : scenes) {
            for (const bool wide : {false, true}) {
                gallery.save(QStringLiteral("chat-composing-%1-%2-%3")
                                 .arg(QString::fromLatin1(name),
                                      wide ? QStringLiteral("wide") : QStringLiteral("narrow"),
                                      look.suffix),
                             takeComposing(gallery, scene, wide, look.chinese));
            }
        }
    });
}

} // namespace tovik::gallery
