/*
 * Draws the asset of a message inside its bubble and acts on taps. Plain files are left to a
 * FileCard; other types are painted as a tile of stacked pictures with a disc for the transfer
 * state. The file controller, the upload watch, the image slots and the hidden-id watch all report
 * through changed(), and painting reads their current state. Painting on a widget also records
 * where the tile is, which hit testing and the gallery's flight use later, so both find nothing
 * before the first paint.
 */
#include "app/widgets/message/assets/message_asset_view.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/core/files/download_job.h"
#include "app/l10n/current_l10n.h"
#include "app/models/assets/asset_metrics.h"
#include "app/models/assets/file_card_face.h"
#include "app/widgets/message/bubble_path.h"
#include "vexo/src/image/image_decoder.h"
#include "vexo/src/media/video_painters.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

constexpr double kAssetTileGlyph = 36;
constexpr double kAssetDiscGlyph = 22;
constexpr double kAssetDiscCloseGlyph = 14;
constexpr double kAssetBadgeHeight = 18;
// Room left and right of the text inside the duration badge.
constexpr double kAssetBadgeInset = 7;
// Distance of the badge from the tile's top and left edges.
constexpr double kAssetBadgeOffset = 6;

// An unknown size is passed on as 0.
ImageFileRef assetFullImageRef(const Asset& asset) {
    return {asset.fileId, assetFilename(asset), asset.key,
            asset.iv,     asset.checksum,       asset.size.value_or(0)};
}

// The media kit's transfer ring, with the cancel cross inside it.
void paintAssetRing(QPainter& painter, const QRectF& box, double fraction, const QColor& color) {
    painter.save();
    // The ring painter gets only a size and draws from the origin, so the origin is moved to the
    // box first.
    painter.translate(box.topLeft());
    vexo::RadialRingPainter{color, vexo::RadialRingPainter::kStrokeWidth, 0.0, fraction}.paint(
        painter, box.size());
    painter.restore();
    const QRectF close(box.center() - QPointF(kAssetDiscCloseGlyph / 2, kAssetDiscCloseGlyph / 2),
                       QSizeF(kAssetDiscCloseGlyph, kAssetDiscCloseGlyph));
    icons().paint(painter, DesignIcons::close, close, color);
}

// The media kit's play glyph, the one the gallery and the compose page draw over videos.
void paintAssetPlayTriangle(QPainter& painter, const QRectF& disc, const QColor& color) {
    painter.save();
    painter.translate(disc.topLeft());
    vexo::PlayTrianglePainter{color}.paint(painter, disc.size());
    painter.restore();
}

} // namespace

// A file asset sets up its card and returns early, so its slots, file controller and upload watch
// stay unbound. The other methods test _card first for that reason.
MessageAssetView::MessageAssetView(Message message, MessageMediaEnvironment environment)
    : _message(std::move(message))
    , _environment(std::move(environment))
    , _preview([this] { changed(); })
    , _thumb([this] { changed(); })
    , _full([this] { changed(); })
    , _hidden([this] { changed(); }) {
    Q_ASSERT(_message.content.asset);
    watchHideIds();
    if (asset().type == AssetType::file) {
        // The upload id is passed only while the asset is uploading; setMessage passes a new value
        // when that ends.
        _card =
            std::make_unique<FileCard>(asset(), isUploading() ? uploadId() : std::nullopt,
                                       cancelUploadAction(), _environment, [this] { changed(); });
        return;
    }
    if (asset().inlinePreview && !asset().inlinePreview->isEmpty()) {
        _preview.setBytes(*asset().inlinePreview);
    }
    // The thumbnail is requested at once, whatever the state of the full file, so a video that is
    // not downloaded still gets a picture.
    if (asset().thumb && _environment.images) {
        const AssetThumb& thumb = *asset().thumb;
        _thumb.setProvider(std::make_shared<const RemoteImageProvider>(
            ImageFileRef{thumb.fileId, assetThumbFilename(thumb), thumb.key, thumb.iv,
                         thumb.checksum, thumb.size},
            _environment.images, kThumbPriority, ImageFileKind::thumb));
    }
    bindFile();
    bindUpload();
}

// The subscriptions call back into this view, so they are ended before its members go.
MessageAssetView::~MessageAssetView() {
    if (_uploadSub) {
        _uploadSub();
    }
    unbindFile();
}

void MessageAssetView::setMessage(Message message) {
    // Read before the message is replaced, since asset() refers to the current message.
    const QString oldFileId = asset().fileId;
    _message = std::move(message);
    Q_ASSERT(_message.content.asset);
    watchHideIds();
    if (_card) {
        _card->setAsset(asset(), isUploading() ? uploadId() : std::nullopt, cancelUploadAction());
        return;
    }
    // Rebinds only when the file differs. An upload that finishes goes from an empty id to a real
    // one and gets its controller here; clearing the flag allows the new file its own automatic
    // download.
    if (asset().fileId != oldFileId) {
        unbindFile();
        _autoFetched = false;
        bindFile();
    }
    // Runs on each update, because a fileId that has arrived ends the uploading state and with it
    // the watch.
    bindUpload();
    // An update without a preview keeps the old one, so the tile does not fall back to its
    // placeholder.
    if (asset().inlinePreview && !asset().inlinePreview->isEmpty()) {
        _preview.setBytes(*asset().inlinePreview);
    }
    changed();
}

// The ids are derived from the message and its asset, so this has to run again whenever the
// message is replaced.
void MessageAssetView::watchHideIds() {
    std::vector<vexo::HiddenMediaId> ids;
    for (const QString& id : mediaHideIds(_message, asset())) {
        ids.emplace_back(id);
    }
    _hidden.setIds(std::move(ids));
}

std::optional<QString> MessageAssetView::uploadId() const {
    if (_message.clientMessageId && !_message.clientMessageId->isEmpty()) {
        return _message.clientMessageId;
    }
    return std::nullopt;
}

// A client message id alone is not enough: once the asset has a fileId, the upload counts as
// finished even though the client id may remain.
bool MessageAssetView::isUploading() const {
    return uploadId().has_value() && asset().fileId.isEmpty();
}

MediaDiscState MessageAssetView::discState() const {
    std::optional<FileResourceStatus> status;
    if (_file) {
        status = _file->state().status;
    }
    return mediaDiscState(isUploading(), status);
}

// An upload shows the disc until its phase is done, also when no watch exists. A video with a
// fileId shows it in each state, since the disc is its play button too. Other assets show it only
// while the state is something other than play.
bool MessageAssetView::discShown() const {
    if (isUploading()) {
        return !_upload || _upload->value().phase != UploadPhase::done;
    }
    if (asset().fileId.isEmpty()) {
        return false;
    }
    if (asset().type == AssetType::video) {
        return true;
    }
    return discState() != MediaDiscState::play;
}

void MessageAssetView::bindFile() {
    if (asset().fileId.isEmpty() || !_environment.files) {
        return;
    }
    _file = _environment.files->fileController(asset().fileId);
    _fileSub = vexo::subscribe(*_file, [this] { onFileChanged(); });
    // Only photos are fetched unasked, and _autoFetched limits that to one start per file, so a
    // rebind of the same file does not start another. Videos wait for a tap on the disc or for the
    // gallery.
    if (asset().type == AssetType::photo && !_autoFetched &&
        _file->state().status != FileResourceStatus::local) {
        _autoFetched = true;
        requestDownload(kPhotoAutoPriority);
    }
}

void MessageAssetView::unbindFile() {
    // Unsubscribing comes before the release, so no change report reaches the view while it lets
    // go. Both handles are cleared, which makes a second call do nothing.
    if (_fileSub) {
        _fileSub();
        _fileSub = {};
    }
    if (_file) {
        // A running download goes on: another view, or the gallery, may still want it.
        _file->release();
        _file.reset();
    }
}

// Any earlier watch is dropped first, so repeated calls leave at most one subscription. When
// nothing is uploading, _upload ends up null.
void MessageAssetView::bindUpload() {
    const std::optional<QString> id = isUploading() ? uploadId() : std::nullopt;
    if (_uploadSub) {
        _uploadSub();
        _uploadSub = {};
    }
    _upload.reset();
    if (id && _environment.files) {
        _upload = _environment.files->watchUpload(*id);
        _uploadSub = vexo::subscribe(*_upload, [this] { changed(); });
    }
}

void MessageAssetView::onFileChanged() {
    // A photo's own download that a more urgent one pushed aside asks again at once.
    if (asset().type == AssetType::photo && _autoFetched &&
        _file->state().status == FileResourceStatus::preempted) {
        requestDownload(kPhotoAutoPriority);
    }
    changed();
}

// Does nothing without a controller, that is, for an asset without a fileId or an environment
// without files.
void MessageAssetView::requestDownload(std::int64_t priority) {
    if (!_file) {
        return;
    }
    // A photo is fetched to be shown, and a picture file past the limit never is.
    const std::optional<std::int64_t> cap =
        asset().type == AssetType::photo ? std::optional(vexo::kMaxPictureFileBytes) : std::nullopt;
    _file->requestDownload(asset().checksum, asset().iv, asset().key, assetFilename(asset()),
                           priority, downloadBound(asset().size.value_or(0), cap));
}

// The size depends on the asset and the width, not on the download state, so a picture that
// arrives does not shift the layout.
QSizeF MessageAssetView::measure(double maxWidth) const {
    if (_card) {
        return FileCard::measure(asset(), maxWidth, l10n());
    }
    return mediaTileSize(asset(), maxWidth);
}

// Called from paint, because only then is the tile's real size known. It keeps a picture of the
// full file for local, non-video assets and replaces it when the size in device pixels changes.
void MessageAssetView::refreshTileImage(QSizeF size) const {
    const bool local = _file && _file->state().status == FileResourceStatus::local;
    if (asset().type == AssetType::video || !local || !_environment.images) {
        // This leaves the last picture in _full, which is why paintTile checks _tileImage as well
        // before drawing it.
        _tileImage.reset();
        return;
    }
    const double ratio = _environment.devicePixelRatio;
    // Logical size to device pixels: 240 × 180 at a ratio of 1.5 becomes 360 × 270.
    const QSize target(static_cast<int>(std::lround(size.width() * ratio)),
                       static_cast<int>(std::lround(size.height() * ratio)));
    // Without this check each paint would make a new provider and hand it to _full.
    if (_tileImage && target == _tileTarget) {
        return;
    }
    _tileTarget = target;
    _tileImage = std::make_shared<const CoverResizeImage>(
        std::make_shared<const RemoteImageProvider>(assetFullImageRef(asset()), _environment.images,
                                                    kPhotoAutoPriority, ImageFileKind::full),
        target.width(), target.height());
    _full.setProvider(_tileImage);
}

void MessageAssetView::paint(QPainter& painter, const QRectF& rect, const BubbleCorners& corners,
                             const BubbleForeground& foreground) const {
    // Painting into an image or pixmap leaves the recorded place alone, so the last position on a
    // real widget stays valid for the gallery.
    if (auto* widget = dynamic_cast<QWidget*>(painter.device())) {
        _host = widget;
        // Mapped through the painter's transform into the widget's own coordinates, which
        // mapToGlobal needs.
        _hostRect = painter.transform().mapRect(rect);
    }
    _corners = corners;
    // Recorded before the hidden check below: the gallery asks for the tile's place while the tile
    // is hidden.
    _paintedSize = rect.size();
    if (_card) {
        _card->paint(painter, rect, foreground);
        return;
    }
    refreshTileImage(rect.size());
    if (_hidden.hidden()) {
        return; // the gallery shows this tile's page, or flies it
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Clips the pictures to the bubble's corners within whatever clip the caller has set;
    // restore() below undoes it.
    painter.setClipPath(bubblePath(rect, corners), Qt::IntersectClip);
    paintTile(painter, rect);
    if (discShown()) {
        paintDisc(painter, rect);
    }
    if (asset().type == AssetType::video) {
        paintDurationBadge(painter, rect);
    }
    painter.restore();
}

// The layers go from coarse to sharp: background, preview or glyph, thumbnail, full picture. Each
// covers the one below, so a sharper picture that arrives replaces the coarser one without a blank
// moment.
void MessageAssetView::paintTile(QPainter& painter, const QRectF& rect) const {
    const Palette& palette = designColors().palette();
    const bool video = asset().type == AssetType::video;
    if (!_preview.image().isNull()) {
        painter.fillRect(rect, video ? palette.media : palette.fill);
        _preview.paint(painter, rect, PreviewFit::cover);
    } else {
        painter.fillRect(rect, video ? palette.media : palette.fill);
        const QRectF glyph(rect.center() - QPointF(kAssetTileGlyph / 2, kAssetTileGlyph / 2),
                           QSizeF(kAssetTileGlyph, kAssetTileGlyph));
        if (video) {
            icons().paint(painter, DesignIcons::video, glyph, withAlpha(palette.onMedia, 0.5));
        } else {
            icons().paint(painter, DesignIcons::image, glyph, palette.textMuted);
        }
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!_thumb.image().isNull()) {
        paintCovering(painter, _thumb.image(), rect);
    }
    if (_tileImage && !_full.image().isNull()) {
        paintCovering(painter, _full.image(), rect);
    }
}

// Relative to the tile's own top left corner. overDisc compares tap points with it directly, so
// those must be relative to the tile too, while paintDisc moves it to the painted position.
QRectF MessageAssetView::discRect(QSizeF tile) const {
    return {QPointF((tile.width() - kDiscSize) / 2, (tile.height() - kDiscSize) / 2),
            QSizeF(kDiscSize, kDiscSize)};
}

bool MessageAssetView::overDisc(QPointF point) const {
    // Only a disc that was drawn can be hit.
    return !_paintedSize.isEmpty() && discShown() && discRect(_paintedSize).contains(point);
}

void MessageAssetView::paintDisc(QPainter& painter, const QRectF& rect) const {
    const Palette& palette = designColors().palette();
    const QRectF disc = discRect(rect.size()).translated(rect.topLeft());
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.mediaScrim);
    painter.drawEllipse(disc);
    switch (discState()) {
    case MediaDiscState::uploading:
        paintAssetRing(painter, disc,
                       _upload ? uploadDiscFraction(_upload->value()) : kFileRingSliver,
                       palette.onMedia);
        break;
    case MediaDiscState::play:
        paintAssetPlayTriangle(painter, disc, palette.onMedia);
        break;
    case MediaDiscState::fetching:
        paintAssetRing(painter, disc,
                       fetchingRingFraction(_file ? _file->state().progress() : std::nullopt),
                       palette.onMedia);
        break;
    case MediaDiscState::cloud: {
        const QRectF glyph(disc.center() - QPointF(kAssetDiscGlyph / 2, kAssetDiscGlyph / 2),
                           QSizeF(kAssetDiscGlyph, kAssetDiscGlyph));
        icons().paint(painter, DesignIcons::download, glyph, palette.onMedia);
        break;
    }
    }
}

void MessageAssetView::paintDurationBadge(QPainter& painter, const QRectF& rect) const {
    // A missing, zero or negative duration gets no badge.
    if (!asset().duration || asset().duration->count() <= 0) {
        return;
    }
    const Palette& palette = designColors().palette();
    const QString text = formatMediaDuration(*asset().duration);
    const QFont font = designText().bubbleDurationBadge.font();
    const QFontMetricsF metrics(font);
    // A text 30 wide gives a badge of 30 + 2 × 7 = 44 by 18; the corner radius of half the height
    // rounds its ends fully.
    const QRectF badge(rect.left() + kAssetBadgeOffset, rect.top() + kAssetBadgeOffset,
                       metrics.horizontalAdvance(text) + 2 * kAssetBadgeInset, kAssetBadgeHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.mediaBadge);
    painter.drawRoundedRect(badge, kAssetBadgeHeight / 2, kAssetBadgeHeight / 2);
    painter.setFont(font);
    painter.setPen(palette.onMedia);
    painter.drawText(badge, Qt::AlignCenter, text);
}

// Goes through the same cases in the same order as tap, and the two must stay in step, or the tile
// would look clickable where a tap does nothing. A sound asset reacts only on its disc.
bool MessageAssetView::clickableAt(QPointF point) const {
    if (_card) {
        return true;
    }
    if (_hidden.hidden()) {
        return false;
    }
    if (overDisc(point)) {
        return true;
    }
    return asset().type != AssetType::sound && canOpenGallery();
}

void MessageAssetView::tap(QPointF point) {
    if (_card) {
        _card->tap(point);
        return;
    }
    if (_hidden.hidden()) {
        return;
    }
    // The disc comes before the gallery: a tap on the disc of a photo being fetched cancels the
    // download, and a tap beside it opens the gallery.
    if (overDisc(point)) {
        tapDisc();
        return;
    }
    if (asset().type != AssetType::sound) {
        openGallery();
    }
}

std::function<void()> MessageAssetView::cancelUploadAction() {
    // The chat cancels the queued send and removes the message; outside a chat nothing happens.
    return [self = vexo::weak(this)] {
        if (!self) {
            return;
        }
        ChatGalleryScope* scope = self->_environment.scope ? self->_environment.scope() : nullptr;
        if (scope && scope->onCancelUpload) {
            scope->onCancelUpload(self->_message);
        }
    };
}

// Each state does what its glyph in paintDisc shows: the triangle opens the gallery, the ring with
// the cross cancels, the download glyph fetches.
void MessageAssetView::tapDisc() {
    switch (discState()) {
    case MediaDiscState::play:
        openGallery();
        break;
    case MediaDiscState::fetching:
        if (_file) {
            _file->cancelDownload();
        }
        break;
    case MediaDiscState::cloud:
        // The user asked for this one, so it goes with kUserPriority instead of the priority of
        // automatic photo downloads.
        requestDownload(kUserPriority);
        break;
    case MediaDiscState::uploading:
        // Builds the action and runs it at once, so the tile and the file card cancel in the same
        // way.
        cancelUploadAction()();
        break;
    }
}

std::optional<QRectF> MessageAssetView::shownGlobalRect() const {
    if (!_host || _paintedSize.isEmpty()) {
        return std::nullopt;
    }
    // The widget's screen position is read now, while the rectangle inside it comes from the last
    // paint.
    return QRectF(QPointF(_host->mapToGlobal(_hostRect.topLeft().toPoint())), _hostRect.size());
}

std::optional<GalleryFlightSource> MessageAssetView::gallerySource() const {
    const std::optional<QRectF> shown = shownGlobalRect();
    if (!shown) {
        return std::nullopt;
    }
    GalleryFlightSource source;
    source.globalRect = QRect(shown->topLeft().toPoint(), _hostRect.size().toSize());
    source.corners = _corners;
    // One pixel per logical pixel: the flight scales it anyway.
    QImage snapshot(_paintedSize.toSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined content, and parts the tile leaves uncovered must stay
    // transparent.
    snapshot.fill(Qt::transparent);
    {
        // The block ends this painter before the image is copied into the source. Only the
        // pictures are drawn, without disc, badge or rounded clip; the corners travel separately
        // in the source.
        QPainter painter(&snapshot);
        painter.setRenderHint(QPainter::Antialiasing);
        paintTile(painter, QRectF(QPointF(), _paintedSize));
    }
    source.snapshot = snapshot;
    return source;
}

} // namespace tovik
