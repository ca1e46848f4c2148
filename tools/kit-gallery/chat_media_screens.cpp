// The chat screen with media in its bubbles: a received photo with its caption, an own video with
// its duration badge, a received PDF not yet downloaded and an own spreadsheet on disk, narrow
// (the whole window) and wide (in the home screen's detail pane).

#include "app/core/design/design_colors.h"
#include "app/l10n/current_l10n.h"
#include "app/models/stream/section_kinds.h"
#include "app/pages/chat/chat_page.h"
#include "app/widgets/message/assets/message_asset_view.h"
#include "app/widgets/message/message_bubble.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/stream/stream_view.h"
#include "shared/proto/messages/message_content.h"
#include "tests/app/models/chat/fake_chat_dialog.h"
#include "tests/app/models/message_records.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/app/widgets/message/assets/still_media_files.h"
#include "tools/kit-gallery/gallery.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <map>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;

constexpr std::int64_t kChatMediaMe = FakeChatDialog::kMe;
constexpr std::int32_t kChatMediaPeer = 9;

QImage harbourPicture(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0x7D, 0xD3, 0xFC));
    sky.setColorAt(0.6, QColor(0xE0, 0xF2, 0xFE));
    sky.setColorAt(0.61, QColor(0x0E, 0x74, 0x90));
    sky.setColorAt(1, QColor(0x16, 0x4E, 0x63));
    painter.fillRect(image.rect(), sky);
    const double unit = size.width() / 100.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xB9, 0x1C, 0x1C));
    painter.drawRect(QRectF(18 * unit, 0.5 * size.height(), 22 * unit, 0.1 * size.height()));
    painter.setBrush(QColor(0xF8, 0xFA, 0xFC));
    painter.drawRect(QRectF(24 * unit, 0.36 * size.height(), 2 * unit, 0.14 * size.height()));
    painter.setBrush(QColor(0xFA, 0xCC, 0x15));
    painter.drawEllipse(QPointF(78 * unit, 0.2 * size.height()), 7 * unit, 7 * unit);
    return image;
}

proto::Message chatMediaLine(std::int32_t id, std::int32_t sender, const proto::Content& content,
                             qint64 minutesAgo) {
    proto::Message m = message(id, sender, content);
    m.setTimestamp(vexo::clock().now().toMSecsSinceEpoch() - minutesAgo * 60'000);
    return m;
}

proto::Thumbnail chatMediaThumbnail(const QByteArray& preview) {
    proto::Thumbnail thumbnail;
    thumbnail.setThumbData(preview);
    thumbnail.setThumbFile(mediaFile(fileInfo(QStringLiteral("thumb"), QStringLiteral("t.png"))));
    return thumbnail;
}

void seedChatMedia(FakeChatDialog& dialog, bool chinese, const QByteArray& preview) {
    const auto pick = [chinese](const char16_t* en, const char16_t* zh) {
        return QString::fromUtf16(chinese ? zh : en);
    };
    dialog.people.addUser(kChatMediaMe, pick(u"Lin Xiao", u"林晓"));
    dialog.people.addUser(kChatMediaPeer, pick(u"Zed Park", u"朴泽德"));
    std::int32_t id = 1;
    const auto add = [&](std::int32_t sender, const proto::Content& content, qint64 minutesAgo) {
        dialog.add(chatMediaLine(id++, sender, content, minutesAgo));
    };
    add(kChatMediaPeer, test::textContent(pick(u"Pictures from the harbour!", u"港口的照片！")),
        50);

    proto::Image photo;
    photo.setFile(mediaFile(fileInfo(QStringLiteral("photo")), 1600, 1200));
    photo.setThumbnail(chatMediaThumbnail(preview));
    photo.setCaption(wireText(pick(u"The red boat is ours", u"红色的船是我们的")));
    add(kChatMediaPeer, proto::Content({proto::ContentContentImage{photo}}), 49);

    proto::Video video;
    video.setFile(
        mediaFile(fileInfo(QStringLiteral("video"), QStringLiteral("pier.mp4"), 9'400'000), 1920,
                  1080, QStringLiteral("video/mp4")));
    video.setDuration(205'000);
    video.setThumbnail(chatMediaThumbnail(preview));
    add(kChatMediaMe, proto::Content({proto::ContentContentVideo{video}}), 30);

    proto::File plan;
    plan.setFile(mediaFile(fileInfo(QStringLiteral("plan"),
                                    pick(u"harbour-trip-plan.pdf", u"港口旅行计划.pdf"), 8'808'038),
                           0, 0, QStringLiteral("application/pdf")));
    add(kChatMediaPeer, proto::Content({proto::ContentContentFile{plan}}), 12);

    proto::File budget;
    budget.setFile(mediaFile(
        fileInfo(QStringLiteral("budget"), QStringLiteral("budget-2026.xlsx"), 48'128), 0, 0,
        QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")));
    add(kChatMediaMe, proto::Content({proto::ContentContentFile{budget}}), 3);

    dialog.stored = dialog.held;
    dialog.record = p2pDialog(kChatMediaPeer);
    dialog.headerInfo = ChatHeaderInfo{};
    dialog.headerInfo.title = pick(u"Zed Park", u"朴泽德");
    dialog.headerInfo.avatarId = kChatMediaPeer;
    dialog.headerInfo.peerUid = kChatMediaPeer;
    dialog.record.setFirstMessageId(1);
    dialog.record.setLastMessageId(id - 1);
    dialog.record.setMaxDeliveredMessageId(id - 1);
    dialog.record.setMaxCheckedMessageId(id - 1);
}

// Whether every tile shows what its state allows: the preview, and the full picture when local.
bool chatMediaArrived(ChatView& view) {
    if (!view.stream()) {
        return false;
    }
    StreamController& stream = view.model().controller();
    for (StreamSlot slot = stream.oldestSlot(); slot <= stream.newestSlot(); ++slot) {
        auto* row = dynamic_cast<ChatMessageRow*>(view.stream()->childOf(slot));
        auto* tile = row && row->bubble() ? dynamic_cast<MessageAssetView*>(row->bubble()->media())
                                          : nullptr;
        if (!tile || tile->fileCard()) {
            continue;
        }
        if (tile->preview().image().isNull() || tile->thumbSlot().image().isNull() ||
            (tile->tileImage() && !tile->showsFullPicture())) {
            return false;
        }
    }
    return true;
}

class ChatMediaScene {
public:
    ChatMediaScene() {
        const QString photo = _folder.filePath(QStringLiteral("harbour.png"));
        harbourPicture({1600, 1200}).save(photo);
        _images = std::make_shared<OnePictureFiles>(photo);
        _preview = stillPngOf(harbourPicture({100, 75}));
        FileResourceState local;
        local.status = FileResourceStatus::local;
        local.path = photo;
        _files->states[QStringLiteral("photo")] = local;
        _files->states[QStringLiteral("budget")] = local;
        _files->states[QStringLiteral("video")] = FileResourceState{};
        _files->states[QStringLiteral("plan")] = FileResourceState{};
    }

    QImage take(Gallery& gallery, bool wide, bool chinese) {
        FakeChatDialog dialog;
        seedChatMedia(dialog, chinese, _preview);
        ChatContext context;
        context.media = [this] {
            MessageMediaEnvironment environment;
            environment.files = _files;
            environment.images = _images;
            return environment;
        };
        ChatViewModel model(dialog);
        model.start();
        QWidget window;
        window.resize(wide ? QSize(1100, 860) : QSize(420, 900));
        ChatView* view = &showChatInWindow(window, model, dialog, context, wide);
        runFrames(gallery.time(), 1s);
        // The pictures decode off the UI thread.
        QElapsedTimer waited;
        waited.start();
        while (!chatMediaArrived(*view) && !waited.hasExpired(5000)) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            grabImage(window);
        }
        runFrames(gallery.time(), 100ms);
        QImage image = grabImage(window);
        if (wide) {
            paintChatListStrip(image);
        }
        model.close();
        return image;
    }

private:
    QTemporaryDir _folder;
    std::shared_ptr<StillMediaFiles> _files = std::make_shared<StillMediaFiles>();
    std::shared_ptr<OnePictureFiles> _images;
    QByteArray _preview;
};

} // namespace TOVIK_UNITY_ID
} // namespace

void writeChatMediaScreens(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    ChatMediaScene scene;
    forEachLook([&](const PictureLook& look) {
        for (const bool wide : {false, true}) {
            gallery.save(
                QStringLiteral("chat-media-%1-%2")
                    .arg(wide ? QStringLiteral("wide") : QStringLiteral("narrow"), look.suffix),
                scene.take(gallery, wide, look.chinese));
        }
    });
}

} // namespace tovik::gallery
