// Photos and files in the chat screen's bubbles against the simulator: Alice sends a photo and a
// PDF through her outgoing queue; Bob's chat screen shows the photo's tile improving from its
// inline preview to the thumbnail and the full picture, and the file's card, which a click
// downloads with progress and hands to the (recording) opener; a click on the photo hands the
// chat's media to the gallery.

#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/core/files/file_service.h"
#include "app/l10n/current_l10n.h"
#include "app/models/stream/section_kinds.h"
#include "app/pages/chat/account_chat_dialog.h"
#include "app/pages/chat/chat_media.h"
#include "app/pages/chat/chat_page.h"
#include "app/services/outgoing_sends.h"
#include "app/shell/account_wiring.h"
#include "app/widgets/image_cache.h"
#include "app/widgets/message/assets/message_asset_view.h"
#include "app/widgets/message/message_bubble.h"
#include "app/widgets/stream/stream_view.h"
#include "native/vexo/image_probe_plugin.h"
#include "tests/app/core/dialogs/dialogs_test_support.h"
#include "tests/app/core/session/session_test_support.h"
#include "tests/app/pages/chat/chat_screen_window.h"
#include "tests/app/shell/alice_and_bob_fixture.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/app/widgets/message/assets/media_test_support.h"
#include "tests/native/vexo/test_media.h"
#include "vexo/src/channels/binary_messenger.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::runTask;
using test::waitUntil;

// The host's image probe answers in process while the test runs, as the program's host would.
class ChatMediaImageProbe {
public:
    ChatMediaImageProbe() {
        orvane::PluginRegistrar registrar(_pair.host());
        _probe->registerWith(registrar);
        vexo::setDefaultMessenger(&_pair.app());
    }
    ~ChatMediaImageProbe() { vexo::setDefaultMessenger(nullptr); }

private:
    vexo::MessengerPair _pair;
    std::shared_ptr<orvane::ImageProbePlugin> _probe = std::make_shared<orvane::ImageProbePlugin>();
};

// Records what the full-screen gallery was asked to open.
class RecordingGallery final : public GalleryLauncher {
public:
    std::vector<GalleryArgs> opened;
    void openGallery(QWidget*, GalleryArgs args) override { opened.push_back(std::move(args)); }
    void closeGallery() override {}
    void showMoreSheet(GalleryMoreActions) override {}
};

// What Bob's photo tile showed, best layer first.
enum class TileLayer { none, preview, thumbnail, full };

TileLayer tileLayerOf(const MessageAssetView& tile) {
    if (tile.showsFullPicture()) {
        return TileLayer::full;
    }
    if (!tile.thumbSlot().image().isNull()) {
        return TileLayer::thumbnail;
    }
    return tile.preview().image().isNull() ? TileLayer::none : TileLayer::preview;
}

class ChatMediaE2eTest : public test::AliceAndBobTest {
protected:
    void SetUp() override {
        AliceAndBobTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        bob->session().appFocused().setValue(true);
    }

    void TearDown() override {
        host.reset(); // the screen's widget goes before the screen
        page.reset();
        bobsImages.reset();
        bob.reset();
        imageCache().clear();
        SessionTest::TearDown();
    }

    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = folder.filePath(name);
        EXPECT_TRUE(orvane::test::writeBytes(path, bytes));
        return path;
    }

    static QByteArray pngOf(QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(40, 90, 200));
        QPainter(&image).fillRect(0, 0, size.width() / 2, size.height() / 2, QColor(220, 60, 40));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    // Bob's chat with Alice, its media fetched through Bob's own file service.
    void openBobsChat() {
        FileService& files = bob->graph().services().get<FileService>();
        bobsImages = std::make_shared<test::ServiceImageFiles>(files);
        context.dialog = [this](const QString& id) -> std::unique_ptr<ChatDialog> {
            return std::make_unique<AccountChatDialog>(bob->graph().shared_from_this(), id);
        };
        context.media = [this, &files] {
            MessageMediaEnvironment environment;
            environment.files = std::make_shared<FileServiceMediaFiles>(files);
            environment.images = bobsImages;
            environment.opener = opener;
            environment.gallery = gallery;
            environment.toast = [this](const QString& text, std::optional<ToastAction>) {
                toasts.push_back(text);
            };
            return environment;
        };
        page = std::make_shared<ChatPage>(context, direct);
        host = std::make_unique<QWidget>();
        host->resize(420, 760);
        test::showScreenIn(*page, *host);
    }

    ChatView& view() { return *page->view(); }

    // Bob's shown row of the message whose asset is of `type`; null until it shows.
    ChatMessageRow* rowWith(AssetType type) {
        if (!page || !page->view() || !view().stream()) {
            return nullptr;
        }
        StreamController& stream = view().model().controller();
        for (StreamSlot slot = stream.oldestSlot(); slot <= stream.newestSlot(); ++slot) {
            auto* row = dynamic_cast<ChatMessageRow*>(view().stream()->childOf(slot));
            if (row && row->isVisible() && row->section() &&
                row->section()->message().content.asset &&
                row->section()->message().content.asset->type == type &&
                !row->section()->message().content.asset->fileId.isEmpty()) {
                return row;
            }
        }
        return nullptr;
    }

    static MessageAssetView* tileOf(ChatMessageRow* row) {
        return row && row->bubble() ? dynamic_cast<MessageAssetView*>(row->bubble()->media())
                                    : nullptr;
    }

    // The media's rectangle in the row.
    static QRectF mediaRectIn(ChatMessageRow& row) {
        return row.bubble()->layout().asset->translated(row.bubbleRect().topLeft());
    }

    QTemporaryDir folder;
    ChatMediaImageProbe probe;
    ChatContext context;
    std::shared_ptr<test::ServiceImageFiles> bobsImages;
    std::shared_ptr<test::RecordingFileOpener> opener =
        std::make_shared<test::RecordingFileOpener>();
    std::shared_ptr<RecordingGallery> gallery = std::make_shared<RecordingGallery>();
    QStringList toasts;
    std::shared_ptr<ChatPage> page;
    std::unique_ptr<QWidget> host;
};

TEST_F(ChatMediaE2eTest, APhotoAndAPdfShowInBobsBubblesDownloadOpenAndHandOffToTheGallery) {
    OutgoingSends sends(graph());
    const QString photo = writeFile(QStringLiteral("harbour.png"), pngOf({1600, 1200}));
    const QByteArray pdfBytes = test::patternedBytes(300 * 1024 + 17);
    const QString pdf = writeFile(QStringLiteral("minutes.pdf"), pdfBytes);
    runTask(sends.sendPhoto(direct, photo), 60s);
    ASSERT_TRUE(runTask(sends.sendDocument(direct, pdf), 90s).has_value());

    openBobsChat();
    std::vector<TileLayer> layers;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (MessageAssetView* tile = tileOf(rowWith(AssetType::photo))) {
                const TileLayer now = tileLayerOf(*tile);
                if (layers.empty() || layers.back() != now) {
                    layers.push_back(now);
                }
                return now == TileLayer::full && !tile->thumbSlot().image().isNull();
            }
            return false;
        },
        60s))
        << "the photo's tile fetches its thumbnail and ends with its full picture";
    // The layers only ever improve, from the inline preview carried in the message on (the
    // thumbnail and the full picture download side by side: either may land first).
    std::erase(layers, TileLayer::none);
    ASSERT_FALSE(layers.empty());
    EXPECT_EQ(layers.front(), TileLayer::preview) << "the inline preview shows first";
    EXPECT_TRUE(std::is_sorted(layers.begin(), layers.end()));
    MessageAssetView* photoTile = tileOf(rowWith(AssetType::photo));
    EXPECT_EQ(photoTile->measure(500), QSizeF(300, 225)) << "the tile keeps the photo's shape";

    // The PDF's card: not here yet, it offers the download.
    ASSERT_TRUE(waitUntil([&] { return tileOf(rowWith(AssetType::file)) != nullptr; }, 20s));
    ChatMessageRow* fileRow = rowWith(AssetType::file);
    FileCard* card = tileOf(fileRow)->fileCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->face().name, QStringLiteral("minutes.pdf"));
    EXPECT_EQ(card->face().link, FileCardLink::download);
    EXPECT_EQ(card->face().icon, FileCardIcon::download);

    // A click on the card's icon downloads it at once, with the progress in the card.
    const QRectF cardRect = mediaRectIn(*fileRow);
    test::click(*fileRow,
                QPointF(cardRect.left() + FileCard::kIconSize / 2, cardRect.center().y()));
    EXPECT_TRUE(card->face().busy);
    EXPECT_EQ(card->face().icon, FileCardIcon::close);
    EXPECT_TRUE(card->face().description.contains(QStringLiteral(" / ")))
        << card->face().description.toStdString();
    ASSERT_TRUE(waitUntil([&] { return opener->opened.size() == 1; }, 60s))
        << "the downloaded file is handed to the opener";
    QFile opened(opener->opened.front());
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(opened.readAll(), pdfBytes);
    fileRow = rowWith(AssetType::file);
    EXPECT_EQ(tileOf(fileRow)->fileCard()->face().link, FileCardLink::showInFolder);
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'|').toStdString();

    // A click on the photo (away from its disc) hands the chat's media to the gallery.
    ChatMessageRow* photoRow = rowWith(AssetType::photo);
    const QRectF photoRect = mediaRectIn(*photoRow);
    test::click(*photoRow, photoRect.topLeft() + QPointF(12, 12));
    ASSERT_EQ(gallery->opened.size(), 1U);
    const GalleryArgs& args = gallery->opened.front();
    const QString photoId = photoRow->section()->message().content.asset->fileId;
    ASSERT_EQ(args.items.size(), 1U) << "the chat holds one photo or video";
    EXPECT_EQ(args.startIndex, 0);
    EXPECT_EQ(args.items.front().sourceId, galleryPageId(photoRow->section()->message(), photoId));
    EXPECT_EQ(args.items.front().file.fileId, photoId);
    ASSERT_TRUE(args.topBarFor);
    EXPECT_EQ(args.topBarFor(0)->subtitle, QStringLiteral("1 of 1"));
    ASSERT_TRUE(args.items.front().flightSource);
    EXPECT_TRUE(args.items.front().flightSource().has_value())
        << "the gallery finds the built tile through the chat's scope";
    EXPECT_TRUE(opener->opened.size() == 1) << "the gallery opened, not the opener";
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
