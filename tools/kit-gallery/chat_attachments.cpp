// The chat screen's attachments over a made-up group chat: the media panel open under the
// composer (with the red-envelope tile, as an owner sees it) and the drop cover while files
// hover, narrow and wide.

#include "app/core/design/design_colors.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/chat/chat_page.h"
#include "app/widgets/drop_cover.h"
#include "app/widgets/page_scaffold.h"
#include "tests/app/models/chat/fake_chat_dialog.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tools/kit-gallery/gallery.h"

#include <QApplication>
#include <QPainter>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;

enum class AttachScene { panel, dropCover };

void seedAttachGallery(FakeChatDialog& dialog, bool chinese) {
    const auto pick = [chinese](const char16_t* en, const char16_t* zh) {
        return QString::fromUtf16(chinese ? zh : en);
    };
    dialog.people.addUser(FakeChatDialog::kMe, pick(u"Lin Xiao", u"林晓"));
    dialog.people.addUser(9, pick(u"Zed Park", u"朴泽德"));
    const qint64 minute = 60'000;
    const qint64 now = vexo::clock().now().toMSecsSinceEpoch();
    std::int32_t id = 1;
    const auto add = [&](std::int32_t sender, const QString& text, qint64 minutesAgo) {
        proto::Message m = chatText(id++, sender, text);
        m.setTimestamp(now - minutesAgo * minute);
        dialog.add(m);
    };
    add(9, pick(u"Can you send the photos from Saturday?", u"能把周六的照片发过来吗？"), 30);
    add(FakeChatDialog::kMe, pick(u"Sure, and the menu as a PDF.", u"好的，还有菜单的 PDF。"), 28);
    add(9, pick(u"Thanks! The whole folder is fine too.", u"谢谢！整个文件夹也可以。"), 5);
    dialog.stored = dialog.held;
    dialog.record = groupDialog(3);
    dialog.headerInfo = FakeChatDialog::groupHeader();
    dialog.headerInfo.title = pick(u"Tea Club", u"茶友会");
    dialog.headerInfo.memberCount = 12;
    dialog.record.setFirstMessageId(1);
    dialog.record.setLastMessageId(id - 1);
}

QImage takeAttachments(Gallery& gallery, AttachScene scene, bool wide, bool chinese) {
    FakeChatDialog dialog;
    seedAttachGallery(dialog, chinese);
    ChatContext context;
    context.attachments.envelopeGroup = [](const QString&) {
        return std::optional<std::int64_t>(3);
    };
    context.attachments.openEnvelopeForm = [](const QString&, std::int64_t, ChatEnvelopeLander) {};
    ChatViewModel model(dialog);
    model.start();
    QWidget window;
    window.resize(wide ? QSize(1100, 760) : QSize(420, 820));
    ChatView* view = &showChatInWindow(window, model, dialog, context, wide);
    runFrames(gallery.time(), 1s);
    if (scene == AttachScene::panel) {
        view->attachments().toggleMediaPanel();
    } else {
        // The cover as the drop target lays it while files hover: below the bar to the bottom.
        auto* cover = new ChatDropCover(view);
        cover->setGeometry(view->rect().adjusted(0, ChatView::kBarHeight, 0, 0));
        cover->grabBackdrop();
        cover->show();
        cover->raise();
    }
    runFrames(gallery.time(), 1s);
    QApplication::processEvents(); // the stream's queued layout for the new bottom padding
    runFrames(gallery.time(), 100ms);
    QImage image = grabImage(window);
    if (wide) {
        paintChatListStrip(image);
    }
    model.close();
    return image;
}

} // namespace TOVIK_UNITY_ID
} // namespace

void writeChatAttachments(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    forEachLook([&](const PictureLook& look) {
        for (const bool wide : {false, true}) {
            const QString width = wide ? QStringLiteral("wide") : QStringLiteral("narrow");
            gallery.save(QStringLiteral("chat-media-panel-%1-%2").arg(width, look.suffix),
                         takeAttachments(gallery, AttachScene::panel, wide, look.chinese));
            gallery.save(QStringLiteral("chat-drop-cover-%1-%2").arg(width, look.suffix),
                         takeAttachments(gallery, AttachScene::dropCover, wide, look.chinese));
        }
    });
    currentLanguage().setLocale(UiLocale{QStringLiteral("en")});
}

} // namespace tovik::gallery
