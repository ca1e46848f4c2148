#include "vexo/src/media/compose/compose_page.h"

#include "vexo/src/core/detach.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/media/compose/compose_video_preview.h"
#include "vexo/src/media/compose/trim_scrubber_view.h"
#include "vexo/src/media/editors/crop_editor.h"
#include "vexo/src/media/editors/crop_gestures.h"
#include "vexo/src/media/editors/crop_image_layer.h"
#include "vexo/src/media/editors/editor.h"
#include "vexo/src/media/editors/overshoot_spring_curve.h"
#include "vexo/src/media/media_commands_bar.h"
#include "vexo/src/media/media_host.h"
#include "vexo/src/media/widget_opacity.h"
#include "vexo/src/navi/screen_slot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineF>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vexo {
namespace {

constexpr int kCloseSide = 44;
constexpr double kFitMargin = 16;
constexpr int kPlayDisc = ComposeVideoPreview::kPlayDisc;
constexpr int kDotSide = 6;
// The corner radius the flying picture takes on its way into the bubble.
constexpr double kFlightCorner = 8;

QColor composeOnMedia() {
    return MediaHost::isInstalled() ? MediaHost::current().onMedia() : QColor(Qt::white);
}

// The close button: a 44 px circle of the on-media colour at 15 % with a cross.
class ComposeCloseButton final : public QWidget {
public:
    ComposeCloseButton(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("ComposeClose"));
        setFixedSize(kCloseSide, kCloseSide);
        setCursor(Qt::PointingHandCursor);
        if (MediaHost::isInstalled()) {
            setAccessibleName(MediaHost::current().close());
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = composeOnMedia();
        fill.setAlphaF(_pressed ? 0.15 * 0.8 : 0.15);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(rect());
        painter.setPen(QPen(composeOnMedia(), 2, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = QRectF(rect()).center();
        painter.drawLine(c + QPointF(-6, -6), c + QPointF(6, 6));
        painter.drawLine(c + QPointF(-6, 6), c + QPointF(6, -6));
    }
    void mousePressEvent(QMouseEvent*) override {
        _pressed = true;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        _pressed = false;
        update();
        if (rect().contains(event->position().toPoint()) && _onTap) {
            _onTap();
        }
    }

private:
    std::function<void()> _onTap;
    bool _pressed = false;
};

// One dot per item, the current one at full strength.
class ComposeDots final : public QWidget {
public:
    ComposeDots(int count, int current, std::function<void(int)> onDot, QWidget* parent)
        : QWidget(parent), _count(count), _current(current), _onDot(std::move(onDot)) {
        setObjectName(QStringLiteral("ComposeDots"));
        setFixedHeight(kDotSide + 12);
        setCursor(Qt::PointingHandCursor);
    }

    // Where dot `index` is drawn.
    QRectF dotRect(int index) const {
        return QRectF(firstDotX() + index * kDotStep, 6, kDotSide, kDotSide);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < _count; ++i) {
            QColor dot = composeOnMedia();
            dot.setAlphaF(i == _current ? 1.0 : 0.4);
            painter.setBrush(dot);
            painter.drawEllipse(dotRect(i));
        }
    }
    // A click on the row goes to the item of the nearest dot.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!_onDot || !rect().contains(event->position().toPoint())) {
            return;
        }
        const double x = event->position().x() - firstDotX() + 3;
        _onDot(std::clamp(int(std::floor(x / kDotStep)), 0, _count - 1));
    }

private:
    static constexpr double kDotStep = kDotSide + 6;
    double firstDotX() const { return (width() - kDotStep * _count) / 2 + 3; }

    int _count;
    int _current;
    std::function<void(int)> _onDot;
};

// The tile flight's picture, over everything else of the page; it takes no input.
class ComposeFlightLayer final : public QWidget {
public:
    ComposeFlightLayer(ComposePage& page, QWidget* parent) : QWidget(parent), _page(page) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        MediaFlight* flight = _page.tileFlight();
        const auto frame = flight ? flight->frame(std::nullopt, QRectF(rect())) : std::nullopt;
        if (frame) {
            QPainter painter(this);
            paintFlightFrame(painter, *frame);
        }
    }

private:
    ComposePage& _page;
};

// Where `size` shows fitted into `box`, centred; the box itself without a usable size.
QRectF fittedInto(const std::optional<QSizeF>& size, const QRectF& box) {
    if (!size || size->width() <= 0 || size->height() <= 0) {
        return box;
    }
    const QSizeF shown = size->scaled(box.size(), Qt::KeepAspectRatio);
    return {box.center() - QPointF(shown.width(), shown.height()) / 2, shown};
}

// The page's content: the item in view, the close button and the bottom strip.
class ComposePageView final : public QWidget {
public:
    ComposePageView(ComposePage& page, QWidget* parent) : QWidget(parent), _page(page) {
        setObjectName(QStringLiteral("ComposePage"));
        setFocusPolicy(Qt::StrongFocus);
        _close = new ComposeCloseButton([this] { _page.handleCancel(); }, this);
        _flightLayer = new ComposeFlightLayer(_page, this);
        ComposePageModel& model = _page.model();
        _indexListener = model.currentIndex().addListener([this] { showCurrent(); });
        for (const auto& entry : model.entries()) {
            ComposeEntry* raw = entry.get();
            _entryListeners.push_back({raw->addListener([this, raw] {
                                           if (raw == &_page.model().focusedEntry()) {
                                               entryChanged();
                                           }
                                       }),
                                       raw->camera().addListener([this] { update(); }),
                                       raw->viewer().addListener([this] { update(); })});
        }
        showCurrent();
    }

    ~ComposePageView() override {
        ComposePageModel& model = _page.model();
        model.currentIndex().removeListener(_indexListener);
        for (std::size_t i = 0; i < _entryListeners.size(); ++i) {
            ComposeEntry& entry = *model.entries()[i];
            entry.removeListener(_entryListeners[i].change);
            entry.camera().removeListener(_entryListeners[i].camera);
            entry.viewer().removeListener(_entryListeners[i].viewer);
        }
    }

protected:
    void resizeEvent(QResizeEvent*) override { layoutParts(); }

    // The keys are the page's from the moment it shows (Enter sends, Escape closes), not those
    // of a field left under it, such as the chat's composer the picture was pasted into.
    void showEvent(QShowEvent*) override {
        QWidget* focused = QApplication::focusWidget();
        if (focused != this && !isAncestorOf(focused)) {
            setFocus(Qt::OtherFocusReason);
        }
    }

public:
    // Where the item in view shows its picture now, with the picture; none while it shows none.
    std::optional<std::pair<QRectF, QImage>> shownPicture() const {
        ComposeEntry& entry = _page.model().focusedEntry();
        if (entry.isImage() && entry.isCameraPlaced()) {
            const QImage& picture = shownImage(entry);
            if (picture.isNull()) {
                return std::nullopt;
            }
            return std::pair(
                pictureTransform(entry).mapRect(QRectF(QPointF(0, 0), QSizeF(picture.size()))),
                picture);
        }
        if (_videoView && _videoView->isVisible()) {
            const QRectF shown = _videoView->shownRect();
            QImage picture = _videoView->shownPicture();
            if (!shown.isEmpty() && !picture.isNull()) {
                return std::pair(shown, std::move(picture));
            }
        }
        return std::nullopt;
    }

    // Places the item between the bars again (a tool that covered the page placed it in its own).
    void publishFit() { layoutParts(); }

    // A step of the tile flight: the picture moves, the backdrop and the bars fade with it.
    void followTileFlight() {
        fadeChrome();
        update();
    }

    // From now on the flight paints the picture: the bars and the player go.
    void handOverToFlight(QImage picture) {
        _handedOver = true;
        _flying = std::move(picture);
        for (QWidget* part :
             {static_cast<QWidget*>(_close), _strip, static_cast<QWidget*>(_videoView)}) {
            if (part) {
                part->hide();
            }
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (const auto& frame = _page.closeFrame()) {
            paintFlight(painter, *frame);
            return;
        }
        const double chrome = _page.chromeOpacity();
        painter.fillRect(rect(), QColor(0, 0, 0, int(std::lround(255 * chrome))));
        const SurfacePaint surface = paintAsSurface();
        ComposePageModel& model = _page.model();
        ComposeEntry& entry = model.focusedEntry();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (surface == SurfacePaint::covered) {
            return; // the tile flight draws the picture
        }
        if (surface == SurfacePaint::fading) {
            painter.setOpacity(chrome);
        }
        painter.setTransform(dismissTransform());
        if (_pageOffset != 0) {
            // The neighbour being dragged in, beside the item in view.
            const int index = model.currentIndex().value() + (_pageOffset < 0 ? 1 : -1);
            if (index >= 0 && std::size_t(index) < model.entries().size()) {
                paintNeighbour(painter, *model.entries()[std::size_t(index)],
                               _pageOffset + (_pageOffset < 0 ? width() : -width()));
            }
        }
        painter.translate(_pageOffset, 0);
        if (entry.isImage() && entry.isCameraPlaced()) {
            const QImage& picture = shownImage(entry);
            if (!picture.isNull()) {
                painter.save();
                painter.setTransform(pictureTransform(entry), true);
                painter.drawImage(QPointF(0, 0), picture);
                painter.restore();
            }
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        setFocus(); // a press on the media takes the focus from the caption
        if (event->button() != Qt::LeftButton) {
            return;
        }
        _press = PagePress{event->position(), event->position(), pressClock(), 0, false};
    }

    // Ctrl+wheel zooms a photo about the pointer, as in the gallery; a pinch does too.
    void wheelEvent(QWheelEvent* event) override {
        if (!(event->modifiers() & Qt::ControlModifier) || event->angleDelta().y() == 0) {
            QWidget::wheelEvent(event);
            return;
        }
        zoomBy(std::pow(2.0, event->angleDelta().y() / 240.0),
               event->position()); // two notches: 2×
    }

    bool event(QEvent* event) override {
        if (event->type() == QEvent::NativeGesture) {
            auto* gesture = static_cast<QNativeGestureEvent*>(event);
            if (gesture->gestureType() == Qt::ZoomNativeGesture) {
                zoomBy(1.0 + gesture->value(), gesture->position());
                return true;
            }
        }
        return QWidget::event(event);
    }

    // With several items a sideways drag (or swipe) turns the page: the item follows the
    // pointer with its neighbour beside it, and on release the neighbour comes when the drag
    // went past a quarter of the width or was flung; otherwise the item settles back.
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!_press || !(event->buttons() & Qt::LeftButton)) {
            return;
        }
        const QPointF delta = event->position() - _press->start;
        if (_page.model().focusedEntry().zoomed().value() && !_press->paging) {
            // A zoomed photo pans under the pointer.
            ValueEmitter<QTransform>& viewer = _page.model().focusedEntry().viewer();
            const QPointF step = event->position() - _press->last;
            viewer.setValue(viewer.value() * QTransform::fromTranslate(step.x(), step.y()));
            _press->last = event->position();
            _press->panned = true;
            return;
        }
        if (!_press->paging) {
            if (QLineF(QPointF(), delta).length() < kPageSlop) {
                return;
            }
            if (std::abs(delta.x()) <= std::abs(delta.y())) {
                if (_handedOver) {
                    _press.reset();
                    return;
                }
                // Up or down: the page follows the pointer, to be let go past a quarter.
                _press->dismissing = true;
            } else if (!canPage()) {
                _press.reset(); // not a page turn (and no longer a tap)
                return;
            } else {
                _press->paging = true;
                prepareNeighbours();
            }
        }
        if (_press->dismissing) {
            const qint64 now = pressClock();
            if (now > _press->lastMs) {
                _press->velocity =
                    (event->position().y() - _press->last.y()) / double(now - _press->lastMs);
            }
            _press->last = event->position();
            _press->lastMs = now;
            setDismissOffset(delta.y());
            return;
        }
        const qint64 now = pressClock();
        if (now > _press->lastMs) {
            _press->velocity =
                (event->position().x() - _press->last.x()) / double(now - _press->lastMs);
        }
        _press->last = event->position();
        _press->lastMs = now;
        setPageOffset(resisted(delta.x()));
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!_press || event->button() != Qt::LeftButton) {
            return;
        }
        const PagePress press = *_press;
        _press.reset();
        if (press.dismissing) {
            const double dy = event->position().y() - press.start.y();
            const bool flung = std::abs(press.velocity) >= kDismissFlingPxPerMs &&
                               pressClock() - press.lastMs < 100;
            if (std::abs(dy) > height() / 4.0 || flung) {
                _page.handleCancel();
                return;
            }
            setDismissOffset(0); // not far enough: back in place
            return;
        }
        if (press.paging) {
            ComposePageModel& model = _page.model();
            const double dx = event->position().x() - press.start.x();
            const bool flung =
                std::abs(press.velocity) >= kPageFlingPxPerMs && pressClock() - press.lastMs < 100;
            const int step = (dx < -width() / 4.0 || (flung && press.velocity < 0))  ? 1
                             : (dx > width() / 4.0 || (flung && press.velocity > 0)) ? -1
                                                                                     : 0;
            setPageOffset(0);
            if (step != 0) {
                model.showPage(model.currentIndex().value() + step);
            }
            return;
        }
        if (!press.panned) {
            tapMedia(event->position());
        }
    }

    void keyPressEvent(QKeyEvent* event) override {
        ComposePageModel& model = _page.model();
        switch (event->key()) {
        case Qt::Key_Left:
            model.showPage(model.currentIndex().value() - 1);
            return;
        case Qt::Key_Right:
            model.showPage(model.currentIndex().value() + 1);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            _page.handleSubmit();
            return;
        default:
            QWidget::keyPressEvent(event);
        }
    }

private:
    struct PagePress {
        QPointF start;
        QPointF last;
        qint64 lastMs = 0;
        double velocity = 0; // px per ms, sideways
        bool paging = false;
        bool panned = false;
        bool dismissing = false;
    };
    // 1000 px/s, as the gallery's drag to dismiss.
    static constexpr double kDismissFlingPxPerMs = 1.0;

public:
    double dismissOffset() const { return _dismissOffset; }

private:
    // While dragged up or down the media area follows the pointer and shrinks towards its top
    // centre, by up to a tenth at a quarter of the height.
    void setDismissOffset(double offset) {
        if (offset == _dismissOffset) {
            return;
        }
        _dismissOffset = offset;
        if (_videoView) {
            placeVideo();
        }
        update();
    }
    QTransform dismissTransform() const {
        if (_dismissOffset == 0 || height() <= 0) {
            return {};
        }
        const double scale =
            1 - 0.1 * std::clamp(std::abs(_dismissOffset) / (height() / 4.0), 0.0, 1.0);
        const double cx = width() / 2.0;
        QTransform t = QTransform::fromTranslate(-cx, 0);
        t *= QTransform::fromScale(scale, scale);
        t *= QTransform::fromTranslate(cx, _dismissOffset);
        return t;
    }
    static constexpr double kMinZoom = 0.8;
    static constexpr double kMaxZoom = 4.0;

    // Scales the photo's viewer by `factor` about `at`, between 0.8 and 4 times.
    void zoomBy(double factor, QPointF at) {
        ComposeEntry& entry = _page.model().focusedEntry();
        if (!entry.isImage() || !entry.isCameraPlaced() || _handedOver || factor <= 0) {
            return;
        }
        const QTransform viewer = entry.viewer().value();
        const double scale = viewer.m11();
        const double next = std::clamp(scale * factor, kMinZoom, kMaxZoom);
        if (next == scale) {
            return;
        }
        const double f = next / scale;
        QTransform about = QTransform::fromTranslate(-at.x(), -at.y());
        about *= QTransform::fromScale(f, f);
        about *= QTransform::fromTranslate(at.x(), at.y());
        QTransform zoomed = viewer * about;
        if (next <= 1.0) {
            zoomed = QTransform::fromScale(next, next); // back at or below 1: centred again
            const QPointF centre = entry.fitRect().value().center();
            zoomed = QTransform::fromTranslate(-centre.x(), -centre.y()) * zoomed *
                     QTransform::fromTranslate(centre.x(), centre.y());
        }
        entry.viewer().setValue(zoomed);
        entry.zoomed().setValue(next > 1.0);
    }
    static constexpr double kPageSlop = 8;
    static constexpr double kPageFlingPxPerMs = 0.5;

    static qint64 pressClock() {
        static const QElapsedTimer clock = [] {
            QElapsedTimer started;
            started.start();
            return started;
        }();
        return clock.elapsed();
    }

    bool canPage() const {
        ComposePageModel& model = _page.model();
        return model.entries().size() >= 2 && !model.focusedEntry().zoomed().value() &&
               !_handedOver;
    }

    // Past the first or the last item the page gives way at a third of the drag.
    double resisted(double dx) const {
        ComposePageModel& model = _page.model();
        const int index = model.currentIndex().value();
        const bool beyond =
            (dx > 0 && index == 0) || (dx < 0 && std::size_t(index) + 1 >= model.entries().size());
        return beyond ? dx / 3 : dx;
    }

    void setPageOffset(double offset) {
        if (offset == _pageOffset) {
            return;
        }
        _pageOffset = offset;
        placeVideo();
        update();
    }

    // The neighbours' pictures are decoded as soon as a page turn starts.
    void prepareNeighbours() {
        ComposePageModel& model = _page.model();
        for (int step : {-1, 1}) {
            const int index = model.currentIndex().value() + step;
            if (index >= 0 && std::size_t(index) < model.entries().size()) {
                ComposeEntry& neighbour = *model.entries()[std::size_t(index)];
                if (neighbour.isImage() && !neighbour.source()) {
                    detach(neighbour.ensureSource());
                }
            }
        }
    }

    // A neighbour's picture (its output once edited) fitted into the item's rect, `dx` aside.
    void paintNeighbour(QPainter& painter, ComposeEntry& neighbour, double dx) const {
        const std::optional<QImage>& output = neighbour.preview();
        const QImage* picture = neighbour.hasEdits() && output && !output->isNull()
                                    ? &*output
                                    : (neighbour.source() ? &*neighbour.source() : nullptr);
        if (!picture || picture->isNull()) {
            return;
        }
        const QRectF fit = _page.model().focusedEntry().fitRect().value();
        const QSizeF shown = QSizeF(picture->size()).scaled(fit.size(), Qt::KeepAspectRatio);
        painter.drawImage(
            QRectF(fit.center() - QPointF(shown.width(), shown.height()) / 2 + QPointF(dx, 0),
                   shown),
            *picture);
    }

    // A tap on the media: a playing video pauses, a paused one plays from its disc.
    void tapMedia(QPointF at) {
        ComposeEntry& entry = _page.model().focusedEntry();
        ComposeVideo* video = entry.video();
        if (!video || !video->isInitialized()) {
            return;
        }
        if (video->isPlaying()) {
            video->pause();
            return;
        }
        const QRectF disc(entry.fitRect().value().center() - QPointF(kPlayDisc, kPlayDisc) / 2,
                          QSizeF(kPlayDisc, kPlayDisc));
        if (disc.contains(at)) {
            video->resume();
        }
    }

    // The item in view as the tile flight's surface: where it shows (with the page's drag), whether
    // its picture is there yet (until then, where its content will be fitted) and, once it is, a
    // copy at the size shown.
    struct MediaShown {
        QRectF rect;
        bool ready = false;
        std::function<QImage()> capture;
    };
    std::optional<MediaShown> mediaShown() {
        ComposeEntry& entry = _page.model().focusedEntry();
        const QTransform moved = QTransform::fromTranslate(_pageOffset, 0) * dismissTransform();
        if (_videoView) {
            const QRectF shown = _videoView->shownRect();
            if (!shown.isEmpty()) {
                return MediaShown{shown, true, [this] { return _videoView->shownPicture(); }};
            }
        } else if (entry.isImage() && entry.isCameraPlaced() && entry.source()) {
            const QImage& picture = shownImage(entry);
            if (!picture.isNull()) {
                const QRectF shown = (pictureTransform(entry) * moved)
                                         .mapRect(QRectF(QPointF(0, 0), QSizeF(picture.size())));
                return MediaShown{shown, true, [picture, shown] {
                                      const QSize size =
                                          shown.size().toSize().boundedTo(picture.size());
                                      return picture.scaled(size, Qt::IgnoreAspectRatio,
                                                            Qt::SmoothTransformation);
                                  }};
            }
        }
        const QRectF fit = entry.fitRect().value();
        if (fit.isEmpty()) {
            return std::nullopt;
        }
        return MediaShown{moved.mapRect(fittedInto(entry.contentSize(), fit)), false, {}};
    }

    // How the item in view paints in this frame of the tile flight; the player shows only
    // while the page paints itself.
    SurfacePaint paintAsSurface() {
        MediaFlight* flight = _page.tileFlight();
        const std::optional<MediaShown> shown = flight ? mediaShown() : std::nullopt;
        const SurfacePaint surface =
            shown ? flight->surfacePaint(shown->rect, shown->ready, shown->capture)
                  : SurfacePaint::self;
        const bool playerShows = surface != SurfacePaint::covered;
        if (_videoView && _videoView->isVisible() != playerShows) {
            // Not while painting: the player follows once this frame is done.
            QMetaObject::invokeMethod(
                this,
                [this, playerShows] {
                    if (_videoView && !_handedOver) {
                        _videoView->setVisible(playerShows);
                    }
                },
                Qt::QueuedConnection);
        }
        return surface;
    }

    // The close button and the strip fade in and out with the tile flight.
    void fadeChrome() {
        const double opacity = _page.chromeOpacity();
        for (QWidget* bar : {static_cast<QWidget*>(_close), _strip}) {
            if (bar) {
                setWidgetOpacity(*bar, opacity);
            }
        }
    }

    static bool showsTrackFor(ComposeEntry& entry) {
        return entry.video() && entry.video()->isInitialized();
    }
    bool showsOutput(ComposeEntry& entry) const {
        return entry.hasEdits() && _output && !_output->isNull();
    }
    const QImage& shownImage(ComposeEntry& entry) const {
        return showsOutput(entry) ? *_output : *entry.source();
    }
    QTransform pictureTransform(ComposeEntry& entry) const {
        return (showsOutput(entry) ? entry.cropOutputCamera() : entry.camera().value()) *
               entry.viewer().value();
    }

    // The picture covering the flight's rectangle, its corners rounded as a bubble's tile.
    void paintFlight(QPainter& painter, const ComposePage::CloseFrame& frame) const {
        painter.fillRect(rect(), QColor(0, 0, 0, int(std::lround(255 * frame.backdrop))));
        if (_flying.isNull() || frame.rect.isEmpty()) {
            return;
        }
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(frame.picture);
        QPainterPath clip;
        clip.addRoundedRect(frame.rect, kFlightCorner, kFlightCorner);
        painter.setClipPath(clip);
        const QSizeF covering =
            QSizeF(_flying.size()).scaled(frame.rect.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(
            QRectF(frame.rect.center() - QPointF(covering.width(), covering.height()) / 2,
                   covering),
            _flying);
    }

    void showCurrent() {
        if (_handedOver) {
            return;
        }
        ComposeEntry& entry = _page.model().focusedEntry();
        detach(watchOutput(entry));
        rebuildStrip();
        rebuildVideo();
        if (!entry.source() && entry.isImage()) {
            detach(entry.ensureSource());
        }
        layoutParts();
        update();
    }

    void entryChanged() {
        if (_handedOver) {
            return; // the players released as the page closes bring nothing back
        }
        ComposeEntry& entry = _page.model().focusedEntry();
        detach(watchOutput(entry));
        const bool playerChanged = (entry.video() && entry.video()->player()) != _hasVideoView;
        // The player is made before it has the clip: the trim track comes once it has.
        const bool trackChanged = showsTrackFor(entry) != _showsTrack;
        if (playerChanged || trackChanged) {
            rebuildStrip();
            if (playerChanged) {
                rebuildVideo();
            }
            layoutParts();
        }
        update();
    }

    // The output of an edited photo, once rendered.
    QCoro::Task<void> watchOutput(ComposeEntry& entry) {
        if (!entry.hasEdits()) {
            _output.reset();
            co_return;
        }
        const QPointer<ComposePageView> self(this);
        const Weak<ComposeEntry> watched(&entry);
        auto output = co_await entry.composedImage();
        if (self && watched.get() && &_page.model().focusedEntry() == watched.get()) {
            _output = std::move(output);
            update();
        }
    }

    void rebuildVideo() {
        delete _videoView;
        _videoView = nullptr;
        ComposeEntry& entry = _page.model().focusedEntry();
        _hasVideoView = entry.video() && entry.video()->player();
        if (_hasVideoView) {
            _videoView = new ComposeVideoPreview(entry, *entry.video()->player(), this);
            _videoView->setGeometry(rect());
            _videoView->lower();
            _videoView->show();
        }
    }

    void rebuildStrip() {
        delete _strip;
        _scrubberModel.reset();
        ComposePageModel& model = _page.model();
        ComposeEntry& entry = model.focusedEntry();
        _strip = new QWidget(this);
        _strip->setObjectName(QStringLiteral("ComposeStrip"));
        _strip->setAutoFillBackground(true);
        QPalette palette = _strip->palette();
        palette.setColor(QPalette::Window, QColor(0, 0, 0, 204));
        _strip->setPalette(palette);
        auto* column = new QVBoxLayout(_strip);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        const int count = int(model.entries().size());
        if (count >= 2) {
            column->addWidget(new ComposeDots(
                count, model.currentIndex().value(),
                [this](int index) { _page.model().showPage(index); }, _strip));
        }
        ComposeVideo* video = entry.video();
        _showsTrack = showsTrackFor(entry);
        if (_showsTrack) {
            _scrubberModel = std::make_unique<TrimScrubberModel>(
                *video, video->player()->value().duration, entry.stills());
            detach(_scrubberModel->loadFrames());
            column->addWidget(new TrimScrubberView(*_scrubberModel, *video, _frames, _strip));
        }
        if (model.showsCaption() && entry.caption() && MediaHost::isInstalled()) {
            MediaHost& host = MediaHost::current();
            if (QWidget* field = host.captionField(
                    *entry.caption(), [this] { _page.handleSubmit(); }, host.addACaption(),
                    _strip)) {
                field->setObjectName(QStringLiteral("ComposeCaption"));
                column->addWidget(field);
            }
        }
        const bool editable = entry.isImage() || entry.isVideo();
        auto* commands = new MediaCommandsBar(
            editable ? std::function<void()>([this] { detach(_page.openCrop()); })
                     : std::function<void()>(),
            editable && _page.tools().canDraw()
                ? std::function<void()>([this] { detach(_page.openDraw()); })
                : std::function<void()>(),
            {}, _strip);
        column->addWidget(commands);
        if (model.purpose() == ComposePurpose::avatar && MediaHost::isInstalled()) {
            auto* confirmRow = new QWidget(_strip);
            auto* row = new QVBoxLayout(confirmRow);
            row->setContentsMargins(16, 0, 16, 12);
            row->addWidget(
                MediaHost::current().confirmButton([this] { _page.handleSubmit(); }, confirmRow));
            column->addWidget(confirmRow);
        }
        fadeChrome();
        _strip->show();
    }

    void layoutParts() {
        const EdgeInsets padding =
            MediaHost::isInstalled() ? MediaHost::current().insets().viewPadding() : EdgeInsets();
        _close->move(8, int(padding.top) + 4);
        const int stripHeight = _strip ? _strip->sizeHint().height() : 0;
        if (_strip) {
            _strip->setGeometry(0, height() - stripHeight, width(), stripHeight);
        }
        const double topBar = kCloseSide + 8;
        const QRectF fit(QPointF(kFitMargin, topBar + std::max(padding.top, kFitMargin)),
                         QPointF(width() - kFitMargin, height() - stripHeight - kFitMargin));
        _page.model().publishFitRect(fit);
        placeVideo();
        _close->raise();
        if (_strip) {
            _strip->raise();
        }
        _flightLayer->setGeometry(rect());
        _flightLayer->raise();
    }

    // The player fitted into the item's rect, moved along while a page turn drags it.
    void placeVideo() {
        if (!_videoView) {
            return;
        }
        _videoView->setGeometry(rect());
        _videoView->setPlacement(QTransform::fromTranslate(_pageOffset, 0) * dismissTransform());
    }

    ComposePage& _page;
    ComposeCloseButton* _close = nullptr;
    ComposeFlightLayer* _flightLayer = nullptr;
    QWidget* _strip = nullptr;
    ComposeVideoPreview* _videoView = nullptr;
    bool _hasVideoView = false;
    bool _showsTrack = false;
    FilmstripFrames _frames;
    std::unique_ptr<TrimScrubberModel> _scrubberModel;
    std::optional<QImage> _output;
    QImage _flying;
    bool _handedOver = false;
    std::optional<PagePress> _press;
    double _pageOffset = 0;
    double _dismissOffset = 0;
    struct EntryListeners {
        ListenerId change;
        ListenerId camera;
        ListenerId viewer;
    };
    ListenerId _indexListener{};
    std::vector<EntryListeners> _entryListeners;
};

// The crop tool's content: the editor's scene above its controls, on black. Keys go to the
// tool: Enter is Done (Escape, the screen's, is Cancel).
class CropToolView final : public QWidget {
public:
    CropToolView(Editor& editor, ToolTransition& transition,
                 std::function<void(QSize, int)> publish, std::function<void()> done,
                 QWidget* parent)
        : QWidget(parent), _publish(std::move(publish)), _done(std::move(done)) {
        setObjectName(QStringLiteral("CropTool"));
        setFocusPolicy(Qt::StrongFocus);
        _presenter = editor.buildPresenter(this);
        auto* chrome = new AnimatedToolChrome(transition, this);
        chrome->setChild(editor.buildControls(chrome));
        _controls = chrome;
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int controlsHeight = _controls->sizeHint().height();
        _presenter->setGeometry(0, 0, width(), std::max(0, height() - controlsHeight));
        _controls->setGeometry(0, height() - controlsHeight, width(), controlsHeight);
        _publish(size(), controlsHeight);
    }
    // The keys are the tool's from the moment it shows, not the compose page's left under it.
    void showEvent(QShowEvent*) override {
        QWidget* focused = QApplication::focusWidget();
        if (focused != this && !isAncestorOf(focused)) {
            setFocus(Qt::OtherFocusReason);
        }
    }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
    void keyPressEvent(QKeyEvent* event) override {
        const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
        if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            _done();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void(QSize, int)> _publish;
    std::function<void()> _done;
    QWidget* _presenter = nullptr;
    QWidget* _controls = nullptr;
};

} // namespace

// ---- the crop tool

CropToolScreen::CropToolScreen(ComposeEntry& entry) : _entry(entry), _layer(*entry.cropLayer()) {
    _transitionListener = _transition.addListener([this] { followTransition(); });
    // The strokes and labels show under the crop, as they will be cut with the picture.
    auto* drawing = dynamic_cast<ComposePictureDrawing*>(entry.drawing());
    _editor = makeCropEditor(
        _entry.camera(), _layer, [this] { cancel(); }, [this] { apply(); },
        drawing ? &drawing->picture().drawing() : nullptr,
        drawing ? &drawing->picture().entities() : nullptr);
}

CropToolScreen::~CropToolScreen() {
    delete _view.data();
    _transition.removeListener(_transitionListener);
    if (_confirms) {
        _confirms();
    }
    if (_editor) {
        _editor->dispose();
    }
}

void CropToolScreen::onPush() {
    _layer.saveSnapshot();
    _layer.suspendBackdropForTransition();
    _confirms = vexo::subscribe(_layer.confirmTick(), [this] {
        if (!_done && !popped()) {
            _entry.refitCamera(Curve(OvershootSpringCurve()), CropImageLayer::kSettleDuration);
        }
    });
}

void CropToolScreen::onActive() {}

TransitionFrame CropToolScreen::buildTransition(const ScreenSlot& slot) const {
    // The page stays in place; its chrome follows the route, and the picture keeps its place.
    _transition.follow(slot);
    return {};
}

// Once the opening has run, a route that moves back (a back gesture dragging the tool away)
// turns the crop back towards how it was, step by step; one that returns brings the edit back.
void CropToolScreen::followTransition() {
    if (_done || popped()) {
        return;
    }
    const double value = _transition.value();
    if (!_backdropRestored) {
        if (value >= 1) {
            _backdropRestored = true;
            _layer.restoreBackdropAfterTransition();
        }
        return;
    }
    _layer.driveSnapshotRevert(value);
}

void CropToolScreen::onDetach() {
    if (!_done) {
        _done = true;
        _layer.restoreSnapshotAnimated();
    }
    ResultScreen<bool>::onDetach();
}

QWidget* CropToolScreen::buildPresenter(QWidget* parent) {
    _view = new CropToolView(
        *_editor, _transition,
        [this](QSize page, int controlsHeight) { publishFitRect(page, controlsHeight); },
        [this] { apply(); }, parent);
    return _view;
}

void CropToolScreen::publishFitRect(QSize page, int controlsHeight) {
    const double top =
        std::max(MediaHost::isInstalled() ? MediaHost::current().insets().viewPadding().top : 0.0,
                 kFitMargin);
    _entry.setFitRect(QRectF(QPointF(kFitMargin, top), QPointF(page.width() - kFitMargin,
                                                               page.height() - controlsHeight -
                                                                   CropRotationDial::kBandHeight)));
}

void CropToolScreen::apply() {
    if (_done) {
        return;
    }
    _done = true;
    pop(true);
}

void CropToolScreen::cancel() {
    if (_done) {
        return;
    }
    _done = true;
    _layer.restoreSnapshotAnimated();
    pop(false);
}

QCoro::Task<bool> ScreenComposeTools::crop(ComposeEntry& entry) {
    XRouter* router = MediaHost::isInstalled() ? MediaHost::current().router() : nullptr;
    if (!router || !entry.cropLayer()) {
        co_return false;
    }
    auto pushed = router->push(std::make_shared<CropToolScreen>(entry));
    const std::optional<bool> applied = co_await std::move(pushed);
    co_return applied.value_or(false);
}

QCoro::Task<bool> ScreenComposeTools::draw(ComposeEntry& entry) {
    if (!_draw) {
        co_return false;
    }
    co_return co_await _draw(entry);
}

// ---- the page

ComposePage::ComposePage(std::vector<XMediaPtr> media, ComposePageModel::Submit onSubmit,
                         ComposePageModel::Options options,
                         std::shared_ptr<ScreenComposeTools> tools)
    : _model(std::make_unique<ComposePageModel>(std::move(media), std::move(onSubmit),
                                                std::move(options)))
    , _tools(tools ? std::move(tools) : std::make_shared<ScreenComposeTools>()) {}

ComposePage::ComposePage(std::vector<std::shared_ptr<ComposeEntry>> borrowed,
                         ComposePageModel::Submit onSubmit, ComposePageModel::Options options,
                         std::shared_ptr<ScreenComposeTools> tools)
    : _model(std::make_unique<ComposePageModel>(std::move(borrowed), std::move(onSubmit),
                                                std::move(options)))
    , _tools(tools ? std::move(tools) : std::make_shared<ScreenComposeTools>()) {}

ComposePage::~ComposePage() {
    releaseHideSlot();
    delete _view.data();
    _model->dispose();
}

void ComposePage::onPush() {
    _model->start();
    _indexListener = _model->currentIndex().addListener([this] { syncHideSlot(); });
}

void ComposePage::onRemoved() {
    releaseHideSlot();
    Screen::onRemoved();
}

void ComposePage::syncHideSlot() const {
    const std::optional<QString> id = _model->currentHideId();
    if (!id) {
        return;
    }
    HiddenMediaController& hidden = HiddenMediaController::instance();
    if (!_hideSlot) {
        _hideSlot = hidden.acquire(id);
    } else {
        hidden.update(_hideSlot, id);
    }
}

void ComposePage::releaseHideSlot() {
    if (_indexListener) {
        _model->currentIndex().removeListener(*_indexListener);
        _indexListener.reset();
    }
    if (_hideSlot) {
        HiddenMediaController::instance().release(std::exchange(_hideSlot, nullptr));
    }
}

void ComposePage::onActive() {
    if (auto* view = dynamic_cast<ComposePageView*>(_view.data())) {
        view->publishFit();
    }
}

QWidget* ComposePage::buildPresenter(QWidget* parent) {
    if (_model->origin() && !_tileFlight) {
        _tileFlight = std::make_unique<MediaFlight>();
        _tileFlight->afterFrame = [](std::function<void()> run) {
            frameTicker().afterNextFrame(std::move(run));
        };
    }
    _view = new ComposePageView(*this, parent);
    if (_tileFlight) {
        _tileFlight->repaint = [view = _view] {
            if (view) {
                view->update();
            }
        };
    }
    return _view;
}

MediaFlight* ComposePage::tileFlight() const {
    return _tileFlight && !_closeFlight ? _tileFlight.get() : nullptr;
}

double ComposePage::chromeOpacity() const {
    const MediaFlight* flight = tileFlight();
    return flight ? flight->progress() : 1.0;
}

QRectF ComposePage::inPage(const QRectF& windowRect) const {
    if (!_view) {
        return windowRect;
    }
    return {_view->mapFrom(_view->window(), windowRect.topLeft()), windowRect.size()};
}

std::optional<FlightSource> ComposePage::closeTile() const {
    const auto& origin = _model->origin();
    const std::optional<QString>& id = _model->focusedEntry().sourceId();
    if (_model->submitted() || !origin || !origin->sourceFor || !id) {
        return std::nullopt;
    }
    std::optional<FlightSource> tile = origin->sourceFor(*id);
    if (tile) {
        tile->windowRect = inPage(tile->windowRect);
    }
    return tile;
}

void ComposePage::stepTileFlight(const ScreenSlot& slot) {
    auto* view = dynamic_cast<ComposePageView*>(_view.data());
    if (!view) {
        return;
    }
    if (const auto& opening = _model->origin()->opening) {
        _tileFlight->setOpening(opening->picture, inPage(opening->windowRect), opening->radius);
    }
    std::optional<FlightSource> target;
    const auto began =
        _tileFlight->step(slot.controller().value(), slot.isReversing(), [this, &target] {
            target = closeTile();
            return target ? FlightTarget{target->windowRect, target->radius} : FlightTarget{};
        });
    if (began && target) {
        // The tile's picture is there at once; the flight drops it if the close is taken back.
        _tileFlight->closePictureArrived(*began, target->picture);
    }
    view->followTileFlight();
}

void ComposePage::handleSubmit() {
    detach([](ComposePage* page, Weak<ComposePage> self) -> QCoro::Task<void> {
        auto results = co_await page->_model->submit();
        if (results && self.get() && !page->popped()) {
            page->syncHideSlot(); // from now on under what it became
            page->startCloseFlight();
            page->pop(std::move(*results));
        }
    }(this, Weak<ComposePage>(this)));
}

void ComposePage::startCloseFlight() {
    auto* view = dynamic_cast<ComposePageView*>(_view.data());
    const auto& sent = _model->sendResult();
    const auto index = std::size_t(_model->currentIndex().value());
    if (!view || !sent || !sent->sourceFor || index >= sent->ids.size()) {
        return;
    }
    auto shown = view->shownPicture();
    if (!shown) {
        return;
    }
    const QPointer<QWidget> page(view);
    _closeFlight = std::make_unique<ComposeCloseFlight>(
        shown->first,
        [page, sourceFor = sent->sourceFor, id = sent->ids[index]]() -> std::optional<QRectF> {
            const std::optional<QRectF> target = page ? sourceFor(id) : std::nullopt;
            if (!target) {
                return std::nullopt;
            }
            return target->translated(QPointF(page->mapFromGlobal(QPoint(0, 0))));
        });
    view->handOverToFlight(std::move(shown->second));
}

TransitionFrame ComposePage::buildTransition(const ScreenSlot& slot) const {
    if (!slot.removing()) {
        syncHideSlot();
    }
    if (!_closeFlight && _tileFlight) {
        // The stack asks on every step of the route's animation: the flight follows it, over
        // the screen beneath while the backdrop fades.
        const_cast<ComposePage*>(this)->stepTileFlight(slot);
        TransitionFrame frame;
        frame.absorbsPointers = slot.controller().isAnimating();
        return frame;
    }
    if (!_closeFlight) {
        return Screen::buildTransition(slot);
    }
    // The page stays in place while it closes: the backdrop fades and the picture flies.
    const double value = slot.controller().value();
    _closeFrame =
        CloseFrame{_closeFlight->rectAt(value), ComposeCloseFlight::backdropOpacity(value),
                   _closeFlight->pictureOpacity(value)};
    if (_view) {
        _view->update();
    }
    TransitionFrame frame;
    frame.absorbsPointers = true;
    return frame;
}

void ComposePage::handleCancel() {
    pop();
}

QCoro::Task<void> ComposePage::openCrop() {
    ComposeEntry& entry = _model->focusedEntry();
    entry.bakeViewerTransform();
    co_await entry.openCropEditor(*_tools);
}

QCoro::Task<void> ComposePage::openDraw() {
    ComposeEntry& entry = _model->focusedEntry();
    entry.bakeViewerTransform();
    co_await entry.openDrawEditor(*_tools);
}

} // namespace vexo
