#pragma once

#include "app/models/assets/media_tile_state.h"
#include "app/models/message.h"
#include "app/widgets/image_providers.h"
#include "app/widgets/image_slot.h"
#include "app/widgets/message/assets/file_card.h"
#include "app/widgets/message/assets/gallery_handoff.h"
#include "app/widgets/message/assets/inline_preview.h"
#include "app/widgets/message/assets/message_media_env.h"
#include "app/widgets/message/bubble_media.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/media/hidden_media_controller.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace tovik {

// The media part of a message bubble: a file card for files; for photos, videos and sounds a
// tile whose picture improves in steps (the inline preview, the thumbnail, the full picture
// decoded at the tile's size once the file is here), with a round disc that shows and drives
// the file's transfer, a duration badge on videos, and a tap that opens the gallery with the
// chat's media. It follows the file's shared controller while it exists, so a download started
// anywhere shows in every view of that file. Photos download by themselves at the lowest
// priority; videos and files only when asked.
//
// The chat screen makes one per message with an asset and hands it to the bubble's media slot:
//   std::make_unique<MessageAssetView>(message, environment)
// and sets the slot's change callback to repaint the bubble (MessageBubbleView does).
class MessageAssetView final : public BubbleMedia, public vexo::HasWeak {
public:
    static constexpr double kDiscSize = 50;
    static constexpr std::int64_t kPhotoAutoPriority = 0;
    static constexpr std::int64_t kThumbPriority = 25;
    static constexpr std::int64_t kUserPriority = 200;

    // `message` must carry an asset.
    MessageAssetView(Message message, MessageMediaEnvironment environment);
    ~MessageAssetView() override;

    // A new version of the message (its file received its server id, its caption changed).
    void setMessage(Message message);

    const Message& message() const { return _message; }
    const Asset& asset() const { return *_message.content.asset; }
    // The client message id while the message has one: its upload is reported under it.
    std::optional<QString> uploadId() const;
    // Queued and without a server file id yet.
    bool isUploading() const;
    MediaDiscState discState() const;
    // Whether the disc shows over the tile at all.
    bool discShown() const;
    std::optional<QString> sourceId() const { return mediaSourceId(asset(), uploadId()); }
    bool canOpenGallery() const { return mediaOpensGallery(asset()); }
    // The gallery's id of this tile's page; while the gallery shows that page the tile is
    // hidden: it keeps its place, paints nothing and takes no taps.
    QString galleryPageId() const { return tovik::galleryPageId(_message, asset().fileId); }
    bool hiddenByGallery() const { return _hidden.hidden(); }

    const MediaFile* controller() const { return _file.get(); }
    FileCard* fileCard() const { return _card.get(); }
    const InlinePreviewPainter& preview() const { return _preview; }
    // The full picture decoded at the tile's size, while the file is here (none for videos).
    const std::shared_ptr<const CoverResizeImage>& tileImage() const { return _tileImage; }
    const ImageSlot& thumbSlot() const { return _thumb; }
    // The full picture is decoded and drawn over the lower layers.
    bool showsFullPicture() const { return _tileImage && !_full.image().isNull(); }

    // Where the gallery flies from: the tile on screen as last painted; none when it was never
    // painted into a widget or that widget is gone.
    std::optional<GalleryFlightSource> gallerySource() const;
    // Where the tile was last painted, in global coordinates; none before it was painted.
    std::optional<QRectF> shownGlobalRect() const;

    QSizeF measure(double maxWidth) const override;
    void paint(QPainter& painter, const QRectF& rect, const BubbleCorners& corners,
               const BubbleForeground& foreground) const override;
    void tap(QPointF point) override;
    bool clickableAt(QPointF point) const override;

    // The disc's action by its state: play opens the gallery, fetching cancels, the cloud
    // downloads (or retries) at the user's priority, uploading cancels the send.
    void tapDisc();
    // Opens the gallery on this tile when it can.
    void openGallery();

private:
    // Hides the tile while a full-screen view or a sending flight shows its picture.
    void watchHideIds();
    void bindFile();
    void unbindFile();
    void bindUpload();
    void onFileChanged();
    void requestDownload(std::int64_t priority);
    std::function<void()> cancelUploadAction();
    void refreshTileImage(QSizeF size) const;
    void paintTile(QPainter& painter, const QRectF& rect) const;
    void paintDisc(QPainter& painter, const QRectF& rect) const;
    void paintDurationBadge(QPainter& painter, const QRectF& rect) const;
    QRectF discRect(QSizeF tile) const;
    bool overDisc(QPointF point) const;

    Message _message;
    MessageMediaEnvironment _environment;
    std::unique_ptr<FileCard> _card;

    std::shared_ptr<MediaFile> _file;
    vexo::Unsubscribe _fileSub;
    bool _autoFetched = false;
    std::shared_ptr<vexo::ValueEmitter<UploadProgress>> _upload;
    vexo::Unsubscribe _uploadSub;

    mutable InlinePreviewPainter _preview;
    mutable ImageSlot _thumb;
    mutable ImageSlot _full;
    mutable std::shared_ptr<const CoverResizeImage> _tileImage;
    mutable QSize _tileTarget;
    mutable BubbleCorners _corners;
    mutable QSizeF _paintedSize;
    mutable QPointer<QWidget> _host;
    mutable QRectF _hostRect; // the tile in the host widget's coordinates
    vexo::HiddenMediaWatch _hidden;
};

} // namespace tovik
