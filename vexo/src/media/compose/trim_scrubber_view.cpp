/*
 * Paints the mute button and the trim track, and passes left-button presses and drags on to the
 * model. Painting asks for each slot's picture, which starts its decode on a worker; the finished
 * picture goes into a table and a notification repaints the view. The view keeps no trim state of
 * its own: it repaints from the model's fractions whenever the model, the video, its player or the
 * pictures notify. Painting and mouse handling must share one geometry, which `trackRect` and the
 * handle width give them.
 */
#include "vexo/src/media/compose/trim_scrubber_view.h"

#include "vexo/src/core/detach.h"
#include "vexo/src/crypto/worker.h"
#include "vexo/src/image/image_decoder.h"
#include "vexo/src/media/compose/compose_video.h"
#include "vexo/src/media/media_flight.h"
#include "vexo/src/media/media_host.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vexo {
namespace {

constexpr int kScrubberInsetSide = 12;
constexpr int kScrubberInsetTop = 8;
constexpr int kScrubberInsetBottom = 4;
constexpr int kScrubberGap = 8;
// Seen in slots whose picture is missing or still being decoded.
const QColor kTrackFill(0x1A, 0x1A, 0x1F);

QColor onMediaColour() {
    return MediaHost::isInstalled() ? MediaHost::current().onMedia() : QColor(Qt::white);
}

// `table` belongs to the owner, so it may be touched only after the await has found the owner
// alive. `frame` is taken by value, which keeps the table's key valid until then.
QCoro::Task<void> decodeFrame(Weak<FilmstripFrames> owner, TrimScrubberModel::Frame frame,
                              std::map<TrimScrubberModel::Frame, QImage>* table) {
    auto decoding = onWorker([bytes = *frame] {
        try {
            return decodeImage(bytes);
        } catch (const ImageDecodeError&) {
            // A failed decode ends as a null picture in the table, so the slot stays dark and is
            // not tried again while that entry stands.
            return QImage();
        }
    });
    QImage picture = co_await std::move(decoding);
    FilmstripFrames* frames = owner.get();
    if (!frames) {
        co_return;
    }
    // Emptied before the new picture goes in, so that one survives. The other frames lose their
    // entries and are decoded again when next painted.
    if (table->size() > FilmstripFrames::kMaxPictures) {
        table->clear();
    }
    (*table)[frame] = std::move(picture);
    frames->notifyListeners();
}

} // namespace

// Answers at once, with a null picture until the decode is done; the repaint that follows asks
// again. Frames are compared by pointer, not by their bytes, and the key held in the table keeps
// that address from being reused.
QImage FilmstripFrames::pictureOf(const TrimScrubberModel::Frame& frame) {
    if (!frame) {
        return {};
    }
    const auto found = _decoded.find(frame);
    if (found != _decoded.end()) {
        return found->second;
    }
    // A null picture marks the decode as started.
    _decoded.emplace(frame, QImage());
    detach(decodeFrame(Weak<FilmstripFrames>(this), frame, &_decoded));
    return {};
}

TrimScrubberView::TrimScrubberView(TrimScrubberModel& model, ComposeVideo& video,
                                   FilmstripFrames& frames, QWidget* parent)
    : QWidget(parent), _model(model), _video(video), _frames(frames) {
    setObjectName(QStringLiteral("TrimScrubber"));
    const auto repaint = [this] { update(); };
    const Unsubscribe model_ = subscribe(_model, repaint);
    const Unsubscribe video_ = subscribe(_video, repaint);
    const Unsubscribe frames_ = subscribe(_frames, repaint);
    std::optional<ListenerId> player;
    if (_video.player()) {
        player = _video.player()->addListener(repaint);
    }
    // Run by the destructor and holding `video` by reference, so the video must outlive this view.
    // The player is looked up again because it may be null by then.
    _unsubscribe = [model_, video_, frames_, player, &video] {
        model_();
        video_();
        frames_();
        if (player && video.player()) {
            video.player()->removeListener(*player);
        }
    };
}

TrimScrubberView::~TrimScrubberView() {
    _unsubscribe();
}

QSize TrimScrubberView::sizeHint() const {
    return {320, kScrubberInsetTop + int(trim_rules::kTrackHeight) + kScrubberInsetBottom};
}

QRect TrimScrubberView::muteRect() const {
    const int top = kScrubberInsetTop + (int(trim_rules::kTrackHeight) - kMuteSide) / 2;
    return {kScrubberInsetSide, top, kMuteSide, kMuteSide};
}

// Takes the width left beside the mute button: a view 320 wide gives 320 - (12 + kMuteSide + 8) -
// 12 = 288 - kMuteSide. A view too narrow gives 0, not a negative width.
QRect TrimScrubberView::trackRect() const {
    const int left = kScrubberInsetSide + kMuteSide + kScrubberGap;
    return {left, kScrubberInsetTop, std::max(0, width() - left - kScrubberInsetSide),
            int(trim_rules::kTrackHeight)};
}

// Zero is where the frames begin, one handle in from the track's edge, so a press on the left
// handle of an untrimmed video gives a negative x.
double TrimScrubberView::trackX(const QPointF& point) const {
    return point.x() - trackRect().left() - trim_rules::kHandleWidth;
}

void TrimScrubberView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintMute(painter);
    painter.save();
    painter.translate(trackRect().topLeft());
    paintTrack(painter, QRectF(QPointF(0, 0), trackRect().size()));
    painter.restore();
}

void TrimScrubberView::paintMute(QPainter& painter) const {
    const bool muted = _video.videoEdit().muted;
    const QRectF circle = muteRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(muted ? onMediaColour() : QColor(255, 255, 255, 0x33));
    painter.drawEllipse(circle);
    // A loudspeaker, crossed out while muted.
    const QColor glyph = muted ? QColor(Qt::black) : onMediaColour();
    const QPointF c = circle.center();
    QPainterPath speaker;
    speaker.moveTo(c + QPointF(-7, -3));
    speaker.lineTo(c + QPointF(-3, -3));
    speaker.lineTo(c + QPointF(2, -8));
    speaker.lineTo(c + QPointF(2, 8));
    speaker.lineTo(c + QPointF(-3, 3));
    speaker.lineTo(c + QPointF(-7, 3));
    speaker.closeSubpath();
    painter.setBrush(glyph);
    painter.drawPath(speaker);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(glyph, 1.8, Qt::SolidLine, Qt::RoundCap));
    if (muted) {
        painter.drawLine(c + QPointF(5, -3), c + QPointF(10, 3));
        painter.drawLine(c + QPointF(5, 3), c + QPointF(10, -3));
    } else {
        // Qt counts arcs in sixteenths of a degree from three o'clock: 100 degrees starting at -50
        // make a sound wave opening evenly to the right.
        painter.drawArc(QRectF(c + QPointF(-2, -6), QSizeF(10, 12)), -50 * 16, 100 * 16);
    }
}

void TrimScrubberView::paintTrack(QPainter& painter, const QRectF& area) const {
    const double w = area.width();
    const double h = area.height();
    const double handle = trim_rules::kHandleWidth;
    const double track = std::max(0.0, w - 2 * handle);
    const TrimFractions f = _model.fractions();
    // Fractions run over the frames alone, without the handles: with `track` at 200 and a start of
    // 0.25, the kept range begins 50 past the left handle's width.
    const double startX = handle + f.start * track;
    const double endX = handle + f.end * track;

    QPainterPath clip;
    clip.addRoundedRect(QRectF(handle, 0, track, h), 6, 6);
    painter.save();
    // The clip rounds the corners of the frames and of the dimming. It has to be restored before
    // the border and handles, which reach outside this area.
    painter.setClipPath(clip);
    painter.fillRect(QRectF(handle, 0, track, h), kTrackFill);
    const auto& frames = _model.frames();
    // Before the frames arrive there are no slots to divide the track into, and only the fill
    // shows.
    if (!frames.empty()) {
        const double slot = track / double(frames.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const QImage picture = _frames.pictureOf(frames[i]);
            if (!picture.isNull()) {
                drawCovering(painter, picture, QRectF(handle + double(i) * slot, 0, slot, h));
            }
        }
    }
    const QColor dim(0, 0, 0, 0x99);
    painter.fillRect(QRectF(QPointF(handle, 0), QPointF(startX, h)), dim);
    painter.fillRect(QRectF(QPointF(endX, 0), QPointF(w - handle, h)), dim);
    painter.restore();

    const QColor onMedia = onMediaColour();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(onMedia, 2));
    // The border reaches one handle's width beyond the kept range on both sides, so the handles
    // never cover frames that are kept.
    painter.drawRoundedRect(QRectF(QPointF(startX - handle, 0), QPointF(endX + handle, h)), 8, 8);

    painter.setPen(Qt::NoPen);
    painter.setBrush(onMedia);
    QPainterPath left;
    // Made 8 wider than the handle and then cut back at startX: the cut takes off the rounded
    // inner corners, leaving round corners outside and a straight edge against the frames.
    left.addRoundedRect(QRectF(startX - handle, 0, handle + 8, h), 8, 8);
    left = left.intersected([&] {
        QPainterPath box;
        box.addRect(QRectF(startX - handle, 0, handle, h));
        return box;
    }());
    painter.drawPath(left);
    QPainterPath right;
    right.addRoundedRect(QRectF(endX - 8, 0, handle + 8, h), 8, 8);
    right = right.intersected([&] {
        QPainterPath box;
        box.addRect(QRectF(endX, 0, handle, h));
        return box;
    }());
    painter.drawPath(right);

    const double mid = h / 2;
    painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(QPolygonF(
        {QPointF(startX - 5, mid - 5), QPointF(startX - 9, mid), QPointF(startX - 5, mid + 5)}));
    painter.drawPolyline(QPolygonF(
        {QPointF(endX + 5, mid - 5), QPointF(endX + 9, mid), QPointF(endX + 5, mid + 5)}));

    // The playhead is drawn inside the kept range even when the video stands outside it: with a
    // range of 0.2 to 0.8, a position of 0.1 is drawn at 0.2.
    const double p = std::clamp(f.playhead, f.start, f.end);
    painter.setPen(Qt::NoPen);
    painter.setBrush(onMedia);
    // Half the bar's width of 3 is taken off, so its middle marks the position.
    painter.drawRoundedRect(QRectF(handle + p * track - 1.5, 2, 3, h - 4), 1.5, 1.5);
}

void TrimScrubberView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (muteRect().contains(event->position().toPoint())) {
        _model.toggleMute();
        return;
    }
    if (trackRect().contains(event->position().toPoint())) {
        // Set even when the model finds no target under the press; its updates and end then do
        // nothing.
        _dragging = true;
        // The width must match `track` in `paintTrack`, or the handles would drift away from the
        // pointer.
        _model.dragStart(trackX(event->position()),
                         std::max(0.0, trackRect().width() - 2 * trim_rules::kHandleWidth));
    }
}

void TrimScrubberView::mouseMoveEvent(QMouseEvent* event) {
    // The track's bounds are not checked here, so a drag that began on it goes on when the pointer
    // leaves it.
    if (_dragging) {
        _model.dragUpdate(trackX(event->position()));
    }
}

void TrimScrubberView::mouseReleaseEvent(QMouseEvent*) {
    if (_dragging) {
        _dragging = false;
        _model.dragEnd();
    }
}

} // namespace vexo
