/*
 * Paints a clip's current frame as the edited result, with its crop, drawing and play disc.
 * Changes of the player, the entry, its camera or the frame texture only request a repaint;
 * `paintVideo` then fetches the newest frame and composes it. Painting and `shownRect` both rely
 * on `shownCrop` to choose between the cropped layout and the whole frame, so the reported
 * rectangle matches what is drawn. The page's own movement is kept apart in `_placement` and
 * applied after the item's layout.
 */
#include "vexo/src/media/compose/compose_video_preview.h"

#include "vexo/src/host/texture_registry.h"
#include "vexo/src/media/compose/compose_entry.h"
#include "vexo/src/media/media_host.h"
#include "vexo/src/media/video_painters.h"
#include "vexo/src/video/quarter_turn.h"
#include "vexo/src/video/x_video_player.h"

#include <QPainter>

namespace vexo {

QTransform CroppedVideoPreview::posterToOutput(const VideoCropGeometry& crop) {
    // The geometry is row-major (a, b, tx, d, e, ty): x' = a·x + b·y + tx, y' = d·x + e·y + ty.
    const auto& m = crop.transform;
    // QTransform takes its coefficients column by column, so the rows are interleaved. For
    // example, x' = -y + 100, y' = x is stored as 0, -1, 100, 1, 0, 0 and becomes {0, 1, -1, 0,
    // 100, 0}.
    return {m[0], m[3], m[1], m[4], m[2], m[5]};
}

QRectF CroppedVideoPreview::outputRect(const VideoCropGeometry& crop) {
    return QRectF(0, 0, crop.outputWidth, crop.outputHeight);
}

ComposeVideoPreview::ComposeVideoPreview(ComposeEntry& entry, XVideoPlayerController& player,
                                         QWidget* parent, TextureRegistry* registry)
    : QWidget(parent)
    , _entry(entry)
    , _player(weak(&player))
    , _watched(&entry)
    , _registry(registry ? registry : defaultTextureRegistry()) {
    setObjectName(QStringLiteral("ComposeVideo"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    _playerListener = player.addListener([this] { update(); });
    _entryListener = entry.addListener([this] {
        refreshOverlay();
        update();
    });
    _cameraListener = entry.camera().addListener([this] { update(); });
    if (_registry) {
        connect(_registry, &TextureRegistry::frameAvailable, this, [this](qint64 id) {
            if (auto* controller = _player.get(); controller && controller->textureId() == id) {
                update();
            }
        });
    }
    // The listener above hears only later changes, so a drawing stored earlier is loaded here.
    refreshOverlay();
}

ComposeVideoPreview::~ComposeVideoPreview() {
    // The player or the entry may be gone before this widget, so listeners are removed through the
    // weak handles. Qt drops the registry connection itself, as this widget is its context object.
    if (auto* controller = _player.get(); controller && _playerListener) {
        controller->removeListener(*_playerListener);
    }
    if (ComposeEntry* entry = _watched.get()) {
        if (_entryListener) {
            entry->removeListener(*_entryListener);
        }
        if (_cameraListener) {
            entry->camera().removeListener(*_cameraListener);
        }
    }
}

void ComposeVideoPreview::setPlacement(const QTransform& placement) {
    if (placement == _placement) {
        return;
    }
    _placement = placement;
    update();
}

// The drawing is the one stored for sending: a new file after every applied drawing, none
// once it is cleared.
void ComposeVideoPreview::refreshOverlay() {
    const ComposeVideo* video = _entry.video();
    const auto& stored = video ? video->videoEdit().overlay : std::nullopt;
    const QString path = stored ? stored->path : QString();
    // The entry also notifies for other changes, and the image is decoded again only when the path
    // differs. A file rewritten under the same path would therefore keep showing its old content.
    if (path == _overlayPath) {
        return;
    }
    _overlayPath = path;
    _overlay = path.isEmpty() ? QImage() : QImage(path);
}

// A crop needs the poster's size and a placed camera to be laid out; until both are there the
// frame shows whole. The pointer leads into the entry's edit values, so use it at once and do not
// keep it across an edit.
const VideoCropGeometry* ComposeVideoPreview::shownCrop() const {
    const ComposeVideo* video = _entry.video();
    if (!video || !video->videoEdit().crop || !_entry.sourceSize() || !_entry.isCameraPlaced()) {
        return nullptr;
    }
    return &*video->videoEdit().crop;
}

// The frame centred in the item's rect at the clip's aspect ratio.
QRectF ComposeVideoPreview::wholeRect() const {
    auto* controller = _player.get();
    const QRectF fit = _entry.fitRect().value();
    if (!controller || fit.isEmpty()) {
        return {};
    }
    const double aspect = controller->value().aspectRatio();
    // Fits the width first, then falls back to the height. In a 400 by 600 rect, an aspect of 0.5
    // gives 400 by 800, which is too tall, so the frame becomes 300 by 600 with 50 free on either
    // side.
    QSizeF shown(fit.width(), fit.width() / aspect);
    if (shown.height() > fit.height()) {
        shown = QSizeF(fit.height() * aspect, fit.height());
    }
    return QRectF(fit.center() - QPointF(shown.width(), shown.height()) / 2, shown);
}

QRectF ComposeVideoPreview::shownRect() const {
    auto* controller = _player.get();
    if (!controller || !controller->value().isInitialized) {
        return {};
    }
    if (const VideoCropGeometry* crop = shownCrop()) {
        // QTransform products apply the left side first: output pixels go through the camera, then
        // through the page's move.
        return (_entry.cropOutputCamera() * _placement)
            .mapRect(CroppedVideoPreview::outputRect(*crop));
    }
    return _placement.mapRect(wholeRect());
}

QImage ComposeVideoPreview::shownPicture() {
    const QRect shown = shownRect().toAlignedRect().intersected(rect());
    if (shown.isEmpty()) {
        return {};
    }
    // Grabbing runs `paintEvent`, so the play disc is in the picture when the clip is paused.
    return grab(shown).toImage();
}

const QImage& ComposeVideoPreview::uprightFrame() {
    auto* controller = _player.get();
    // Brings negative turns into 0 to 3 as well: -1 % 4 is -1 in C++, and adding 4 gives 3.
    const int turns = controller ? ((controller->value().rotationQuarterTurns % 4) + 4) % 4 : 0;
    if (turns == 0 || _lastFrame.isNull()) {
        return _lastFrame;
    }
    // The turned copy is reused across repaints; `paintVideo` resets `_uprightTurns` to -1 with
    // each new frame, which forces a fresh turn here.
    if (_uprightTurns != turns) {
        turnQuarters(_lastFrame, turns, _upright);
        _uprightTurns = turns;
    }
    return _upright;
}

void ComposeVideoPreview::paintVideo(QPainter& painter) {
    auto* controller = _player.get();
    if (!controller || !controller->value().isInitialized) {
        return;
    }
    if (_registry && controller->textureId()) {
        QImage frame = _registry->copyFrame(*controller->textureId());
        // When the registry has no frame to give, the previous one stays on screen.
        if (!frame.isNull()) {
            _lastFrame = std::move(frame);
            _uprightTurns = -1;
        }
    }
    painter.save();
    painter.setTransform(_placement);
    if (const VideoCropGeometry* crop = shownCrop()) {
        // Cut to the output where the camera places it; inside, the frame laid out at the
        // poster's size in poster pixels goes through the crop.
        const QRectF poster(QPointF(0, 0), *_entry.sourceSize());
        painter.setTransform(_entry.cropOutputCamera(), true);
        // The clip is read in the coordinates current at this call, so it must be set between the
        // two transforms. Set after the next one, it would cut in poster pixels instead of output
        // pixels.
        painter.setClipRect(CroppedVideoPreview::outputRect(*crop));
        painter.setTransform(CroppedVideoPreview::posterToOutput(*crop), true);
        if (!_lastFrame.isNull()) {
            painter.drawImage(poster, uprightFrame());
        }
        if (!_overlay.isNull()) {
            painter.drawImage(poster, _overlay);
        }
    } else {
        const QRectF whole = wholeRect();
        if (!_lastFrame.isNull()) {
            painter.drawImage(whole, uprightFrame());
        }
        if (!_overlay.isNull()) {
            painter.drawImage(whole, _overlay); // scaled to the player as it shows
        }
    }
    // Also drops the crop's clip, which would otherwise cut the play disc drawn afterwards.
    painter.restore();
}

void ComposeVideoPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paintVideo(painter);
    auto* controller = _player.get();
    if (!controller || !controller->value().isInitialized || controller->value().isPlaying) {
        return;
    }
    // The play disc in the middle of the item's rect.
    const QRectF disc(QPointF(0, 0), QSizeF(kPlayDisc, kPlayDisc));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(_placement);
    // The disc's own centre is (25, 25), so an item centred at (200, 300) needs a shift of (175,
    // 275). The shift comes after `_placement`, so the disc moves and shrinks with the dragged
    // page.
    painter.translate(_entry.fitRect().value().center() - disc.center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 128));
    painter.drawEllipse(disc);
    const QColor onMedia =
        MediaHost::isInstalled() ? MediaHost::current().onMedia() : QColor(Qt::white);
    PlayTrianglePainter{onMedia}.paint(painter, disc.size());
}

} // namespace vexo
