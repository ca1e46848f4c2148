// The media of message bubbles in every look: photos with their inline preview, the fetching
// ring, the cloud and the finished picture; videos with their duration badge and play disc; an
// outgoing photo with its upload ring; and the file card in each of its states.

#include "app/core/design/design_colors.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/message/assets/message_asset_view.h"
#include "app/widgets/message/message_bubble.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/app/widgets/message/assets/still_media_files.h"
#include "tests/app/widgets/message/message_samples.h"
#include "tools/kit-gallery/gallery.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <map>
#include <memory>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;

// Draws bubbles with photos, videos and file cards, three columns per look. A scene function first
// writes transfer states and uploads into the shared fake files, then builds messages whose file
// id or client message id matches those keys, and passes them to MediaScenes::column. That method
// lays out the bubbles, waits for their pictures and grabs the page. One MediaScenes serves all
// looks, so its states stay from scene to scene; the prefixes p-, v-, f- and c- keep the keys
// apart.
constexpr int kMediaPageWidth = 420;

// Measures are shares of the size, so the large file and the small preview show the same scene. At
// 1600 by 1200 the unit is 16 and the disc sits at (992, 600) with radius 144; at 100 by 75 it
// sits at (62, 37.5) with radius 9.
QImage sunsetPicture(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0x1E, 0x3A, 0x8A));
    sky.setColorAt(0.55, QColor(0xF9, 0x73, 0x16));
    sky.setColorAt(1, QColor(0x7C, 0x2D, 0x12));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFD, 0xE0, 0x47));
    const double unit = size.width() / 100.0;
    painter.drawEllipse(QPointF(62 * unit, 0.5 * size.height()), 9 * unit, 9 * unit);
    painter.setBrush(QColor(0x0F, 0x17, 0x2A));
    // The band starts at 62 % of the height and is a full height tall, so it runs past the lower
    // edge, where the painter clips it.
    painter.drawRect(QRectF(0, 0.62 * size.height(), size.width(), size.height()));
    return image;
}

FileResourceState mediaState(FileResourceStatus status, std::int64_t received = 0,
                             std::optional<std::int64_t> total = std::nullopt) {
    FileResourceState state;
    state.status = status;
    state.received = received;
    state.total = total;
    // A path is set for the local status alone. It is a fixed text, and nothing here writes a file
    // there; the environment's images are built on the sunset file instead.
    if (status == FileResourceStatus::local) {
        state.path = QStringLiteral("/tmp/picture");
    }
    return state;
}

class MediaScenes {
public:
    // The photo is saved before its path goes to OnePictureFiles. The preview has the same 4:3
    // shape as the file, 100 by 75 against 1600 by 1200, so the change from one to the other
    // doesn't shift the picture.
    MediaScenes() {
        const QString photo = _folder.filePath(QStringLiteral("sunset.png"));
        sunsetPicture({1600, 1200}).save(photo);
        _environment.files = _files;
        _environment.images = std::make_shared<OnePictureFiles>(photo);
        _preview = stillPngOf(sunsetPicture({100, 75}));
    }

    // Every asset made here carries the same 4:3 preview, whatever its own size; a 4000 by 500
    // photo gets it too. An empty file id marks a picture that is still to be uploaded.
    Asset picture(const QString& fileId, AssetType type, int width, int height) const {
        Asset asset = sampleAsset(type, width, height);
        asset.fileId = fileId;
        asset.inlinePreview = _preview;
        return asset;
    }

    // Width and height are zero because a file card has no picture size; `size` is the length in
    // bytes.
    Asset file(const QString& fileId, const QString& name, std::int64_t size) const {
        Asset asset = sampleAsset(AssetType::file, 0, 0, name);
        asset.fileId = fileId;
        asset.size = size;
        return asset;
    }

    // This is the same object the environment shares with the views, so states must be written
    // before column() builds them.
    StillMediaFiles& files() { return *_files; }

    // A column of bubbles, one per message, once every picture in them has arrived.
    QImage column(const std::vector<Message>& messages) {
        auto page = std::make_unique<QWidget>();
        QPalette background = page->palette();
        background.setColor(QPalette::Window, designColors().palette().scaffold);
        page->setPalette(background);
        page->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(page.get());
        layout->setContentsMargins(8, 8, 8, 8);
        layout->setSpacing(4);
        // Plain pointers for the wait below. Ownership of the views moves into the bubbles and
        // from there to the page, so the pointers hold as long as the page does.
        std::vector<MessageAssetView*> media;
        for (const Message& message : messages) {
            auto view = std::make_unique<MessageAssetView>(message, _environment);
            media.push_back(view.get());
            auto bubble = std::make_unique<MessageBubble>(
                message,
                MessageBubble::Options{.ownUid = kSampleOwnUid,
                                       .status = MessageStatus::seen,
                                       .textMaxWidth = 0.78 * kMediaPageWidth,
                                       .mediaMaxWidth = 0.75 * kMediaPageWidth},
                MessageBubble::Actions{}, std::move(view));
            layout->addWidget(new MessageBubbleView(std::move(bubble)));
        }
        // The height follows from the fixed width: the layout is asked how tall it is at 420, so
        // no bubble is cut off or stretched.
        page->resize(kMediaPageWidth, layout->totalHeightForWidth(kMediaPageWidth));
        showActive(*page);
        // The result is dropped; the call paints the bubbles once before the waiting starts.
        grabImage(*page);
        QElapsedTimer waited;
        waited.start();
        // A view with an inline preview must have it decoded, and a view with a tile image must
        // already show the full picture. One without a tile image needs no more than its preview,
        // so a photo that is still fetching or has failed doesn't hold up the column.
        const auto arrived = [&] {
            for (MessageAssetView* view : media) {
                if (view->asset().inlinePreview && view->preview().image().isNull()) {
                    return false;
                }
                if (view->tileImage() && !view->showsFullPicture()) {
                    return false;
                }
            }
            return true;
        };
        // Grabbing again in each round repaints the views, so that a picture that has arrived can
        // come into view. After five seconds the loop gives up and the page is taken as it stands.
        while (!arrived() && !waited.hasExpired(5000)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            grabImage(*page);
        }
        return grabImage(*page);
    }

private:
    // Declared first and therefore destroyed last: the folder with the photo is removed after the
    // environment that reads from it.
    QTemporaryDir _folder;
    std::shared_ptr<StillMediaFiles> _files = std::make_shared<StillMediaFiles>();
    MessageMediaEnvironment _environment;
    QByteArray _preview;
};

// The text is empty, so the bubble holds the media alone.
Message mediaMessage(std::int64_t sender, const Asset& asset) {
    Message message = sampleMessage(sender, {});
    message.content.asset = asset;
    return message;
}

QImage photosPicture(MediaScenes& scenes) {
    StillMediaFiles& files = scenes.files();
    files.states[QStringLiteral("p-local")] = mediaState(FileResourceStatus::local);
    // 420'000 of 1'000'000 bytes puts the ring at 42 %.
    files.states[QStringLiteral("p-fetch")] =
        mediaState(FileResourceStatus::fetching, 420'000, 1'000'000);
    files.states[QStringLiteral("p-cloud")] = mediaState(FileResourceStatus::failed);
    // Uploads are keyed by client message id, not by file id. The message below has an empty file
    // id and gets "c-up" as its client id, which ties it to this entry at 35 of 100.
    files.uploads[QStringLiteral("c-up")] = {UploadPhase::needsChunks, 35, 100};
    Message uploading =
        mediaMessage(kSampleOwnUid, scenes.picture({}, AssetType::photo, 1600, 1200));
    uploading.clientMessageId = QStringLiteral("c-up");
    return scenes.column({
        mediaMessage(kSamplePeerUid,
                     scenes.picture(QStringLiteral("p-local"), AssetType::photo, 1600, 1200)),
        mediaMessage(kSamplePeerUid,
                     scenes.picture(QStringLiteral("p-fetch"), AssetType::photo, 1600, 1200)),
        mediaMessage(kSamplePeerUid,
                     scenes.picture(QStringLiteral("p-cloud"), AssetType::photo, 4000, 500)),
        uploading,
    });
}

QImage videosPicture(MediaScenes& scenes) {
    StillMediaFiles& files = scenes.files();
    files.states[QStringLiteral("v-local")] = mediaState(FileResourceStatus::local);
    files.states[QStringLiteral("v-remote")] = mediaState(FileResourceStatus::remote);
    Asset played = scenes.picture(QStringLiteral("v-local"), AssetType::video, 1920, 1080);
    // 3725 s is 1 hour, 2 minutes and 5 seconds, long enough to need an hours part in the badge.
    played.duration = 3725s;
    Asset remote = scenes.picture(QStringLiteral("v-remote"), AssetType::video, 1080, 1920);
    // 59.9 s lies just under a minute, where rounding up and cutting off give different badges.
    remote.duration = 59'900ms;
    return scenes.column(
        {mediaMessage(kSamplePeerUid, played), mediaMessage(kSampleOwnUid, remote)});
}

QImage fileCardsPicture(MediaScenes& scenes) {
    StillMediaFiles& files = scenes.files();
    files.states[QStringLiteral("f-remote")] = mediaState(FileResourceStatus::remote);
    // About 1.2 MiB of 8.4 MiB has come in, some 14 %. The total equals the size given to the
    // asset below, so the card's figures agree.
    files.states[QStringLiteral("f-fetch")] =
        mediaState(FileResourceStatus::fetching, 1'258'291, 8'808'038);
    files.states[QStringLiteral("f-local")] = mediaState(FileResourceStatus::local);
    // A total of zero means there is no share to work out yet; the entry after it stands at 3 of
    // 100, a small but real share.
    files.uploads[QStringLiteral("c-pending")] = {UploadPhase::needsUploadFiles, 0, 0};
    files.uploads[QStringLiteral("c-sending")] = {UploadPhase::needsChunks, 3, 100};
    // The two outgoing cards have the same name and size, so any difference between them comes
    // from their upload entries.
    Message pending = mediaMessage(kSampleOwnUid,
                                   scenes.file({}, QStringLiteral("budget-2026.xlsx"), 12'582'912));
    pending.clientMessageId = QStringLiteral("c-pending");
    Message sending = mediaMessage(kSampleOwnUid,
                                   scenes.file({}, QStringLiteral("budget-2026.xlsx"), 12'582'912));
    sending.clientMessageId = QStringLiteral("c-sending");
    return scenes.column({
        mediaMessage(kSamplePeerUid, scenes.file(QStringLiteral("f-remote"),
                                                 QStringLiteral("report.pdf"), 8'808'038)),
        mediaMessage(kSamplePeerUid, scenes.file(QStringLiteral("f-fetch"),
                                                 QStringLiteral("report.pdf"), 8'808'038)),
        mediaMessage(kSamplePeerUid, scenes.file(QStringLiteral("f-local"),
                                                 QStringLiteral("quarterly-report-final-version-"
                                                                "with-all-the-appendices.pdf"),
                                                 8'808'038)),
        pending,
        sending,
    });
}

} // namespace TOVIK_UNITY_ID
} // namespace

void writeMessageMedia(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    // Built once, before the looks, so the photo is painted and saved a single time. Colours don't
    // go stale through this, since column() reads the palette whenever it builds a page.
    MediaScenes scenes;
    forEachLook([&](const PictureLook& look) {
        gallery.save(QStringLiteral("message-media-photos-%1").arg(look.suffix),
                     photosPicture(scenes));
        gallery.save(QStringLiteral("message-media-videos-%1").arg(look.suffix),
                     videosPicture(scenes));
        gallery.save(QStringLiteral("message-media-files-%1").arg(look.suffix),
                     fileCardsPicture(scenes));
    });
}

} // namespace tovik::gallery
