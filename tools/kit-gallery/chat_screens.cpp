// The chat screen over a made-up dialog: a one-to-one chat and a group chat, narrow (the whole
// window) and wide (in the home screen's detail pane).

#include "app/core/design/design_colors.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/chat/chat_page.h"
#include "app/widgets/page_scaffold.h"
#include "shared/proto/messages/message_content.h"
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

// Pictures a ChatView over a seeded FakeChatDialog, without a page or a router around it. For each
// look writeChatScreens goes through direct and group, narrow and wide; takeChat seeds the dialog,
// starts the model, places the view with showChatInWindow, runs frames and grabs the window. In
// the wide form the chat list is not built: paintChatListStrip paints its area onto the finished
// image. Dialog, model and context are passed by reference, so the caller has to keep them alive
// as long as the view.
constexpr std::int64_t kGalleryMe = FakeChatDialog::kMe;

proto::Message galleryLine(std::int32_t id, std::int32_t sender, const QString& text,
                           qint64 msAgo) {
    proto::Message m = chatText(id, sender, text);
    m.setTimestamp(vexo::clock().now().toMSecsSinceEpoch() - msAgo);
    return m;
}

void seedChatGallery(FakeChatDialog& dialog, bool group, bool chinese) {
    const auto pick = [chinese](const char16_t* en, const char16_t* zh) {
        return QString::fromUtf16(chinese ? zh : en);
    };
    dialog.people.addUser(kGalleryMe, pick(u"Lin Xiao", u"林晓"));
    dialog.people.addUser(9, pick(u"Zed Park", u"朴泽德"));
    dialog.people.addUser(10, pick(u"Ana Ruiz", u"安娜"));
    const qint64 minute = 60'000;
    const std::int32_t other = 9;
    std::int32_t id = 1;
    // Ids come from the shared counter, so the order of the calls is the order of the chat. The
    // ages have to fall along with it: 1200, 1198, 42, 41, 30, 12 and 2 minutes.
    const auto add = [&](std::int32_t sender, const QString& text, qint64 minutesAgo) {
        dialog.add(galleryLine(id++, sender, text, minutesAgo * minute));
    };
    add(other, pick(u"Morning! Did the new tea arrive?", u"早上好！新茶到了吗？"), 60 * 20);
    add(kGalleryMe, pick(u"Yes, yesterday evening.", u"到了，昨晚到的。"), 60 * 20 - 2);
    // In the group, user 10 sends this line and the next, so the picture has a third member with
    // two lines in a row.
    add(group ? 10 : other,
        pick(u"Great. Let's taste it together at three.", u"太好了，三点一起来品尝吧。"), 42);
    add(group ? 10 : other, pick(u"I'll bring the small cups.", u"我带小茶杯来。"), 41);
    add(kGalleryMe,
        pick(u"Perfect, see you then. I will also bring the notes from last week so we can "
             u"compare.",
             u"好的，到时见。我也会带上上周的笔记，我们可以比较一下。"),
        30);
    add(other, pick(u"👍 sounds good", u"👍 好主意"), 12);
    add(kGalleryMe, pick(u"On my way", u"我在路上了"), 2);
    dialog.record.setMaxDeliveredMessageId(id - 1);
    dialog.record.setMaxCheckedMessageId(id - 3);
    // One still on its way.
    proto::Message pending = galleryLine(0, kGalleryMe, pick(u"Almost there", u"快到了"), 0);
    // The client id must equal the key in the pending map, which is how the state finds its
    // message. The message has id 0 and does not use up a number of the counter.
    pending.setClientMessageId(QStringLiteral("gallery-pending"));
    dialog.pending[QStringLiteral("gallery-pending")] = PendingSendState::Sending;
    dialog.add(pending);
    dialog.stored = dialog.held;

    if (group) {
        // Either branch puts a new record in place, so the ids and marks are set after both.
        dialog.record = groupDialog(3);
        dialog.headerInfo = FakeChatDialog::groupHeader();
        dialog.headerInfo.title = pick(u"Tea Club", u"茶友会");
        dialog.headerInfo.memberCount = 12;
    } else {
        dialog.record = p2pDialog(9);
        dialog.headerInfo = ChatHeaderInfo{};
        dialog.headerInfo.title = pick(u"Zed Park", u"朴泽德");
        dialog.headerInfo.avatarId = 9;
        dialog.headerInfo.peerUid = 9;
    }
    dialog.record.setFirstMessageId(1);
    dialog.record.setLastMessageId(id - 1);
    dialog.record.setMaxDeliveredMessageId(id - 1);
    dialog.record.setMaxCheckedMessageId(id - 3);
}

// The window is declared after the dialog and the model, so the view inside it is destroyed while
// both still exist.
QImage takeChat(Gallery& gallery, bool group, bool wide, bool chinese) {
    FakeChatDialog dialog;
    seedChatGallery(dialog, group, chinese);
    ChatContext context;
    ChatViewModel model(dialog);
    model.start();
    QWidget window;
    window.resize(wide ? QSize(1100, 760) : QSize(420, 820));
    showChatInWindow(window, model, dialog, context, wide);
    runFrames(gallery.time(), 1s);
    QImage image = grabImage(window);
    if (wide) {
        paintChatListStrip(image);
    }
    model.close();
    return image;
}

} // namespace TOVIK_UNITY_ID
} // namespace

// The view belongs to the window, directly or through the pane, so the returned reference holds as
// long as the window does. The window needs its final size before the call, as the geometry is
// taken from it once.
ChatView& showChatInWindow(QWidget& window, ChatViewModel& model, ChatDialog& dialog,
                           const ChatContext& context, bool wide) {
    using namespace TOVIK_UNITY_ID;
    ChatView* view = nullptr;
    if (wide) {
        auto* pane = new DetailPane(std::nullopt, false, &window);
        view = new ChatView(
            model, dialog, context, [] {}, pane);
        pane->setChild(view);
        // Leaves 340 pixels for the list and 1 for the divider, the same columns that
        // paintChatListStrip fills. In a window 1100 wide the pane gets 759.
        pane->setGeometry(341, 0, window.width() - 341, window.height());
    } else {
        view = new ChatView(
            model, dialog, context, [] {}, &window);
        view->setGeometry(window.rect());
    }
    showActive(window);
    QApplication::processEvents();
    // Comes after the window is shown and its events have run, so the model turns active with the
    // view already on the screen.
    model.setActive(true);
    return *view;
}

void paintChatListStrip(QImage& image) {
    using namespace TOVIK_UNITY_ID;
    QPainter painter(&image);
    // The colours come from the current palette, so the strip has to be painted while the look of
    // the picture is still set.
    painter.fillRect(QRect(0, 0, 340, image.height()), designColors().palette().scaffold);
    painter.fillRect(QRect(340, 0, 1, image.height()), designColors().palette().divider);
}

void writeChatScreens(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    forEachLook([&](const PictureLook& look) {
        for (const bool group : {false, true}) {
            for (const bool wide : {false, true}) {
                gallery.save(QStringLiteral("chat-%1-%2-%3")
                                 .arg(group ? QStringLiteral("group") : QStringLiteral("direct"),
                                      wide ? QStringLiteral("wide") : QStringLiteral("narrow"),
                                      look.suffix),
                             takeChat(gallery, group, wide, look.chinese));
            }
        }
    });
}

} // namespace tovik::gallery
