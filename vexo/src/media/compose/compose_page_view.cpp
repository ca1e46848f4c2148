/*
 * Draws the compose page and keeps its child widgets in step with the entry in view. A changed
 * index leads to showCurrent(), which rebuilds the strip and the video preview; a change in the
 * entry leads to entryChanged(), which rebuilds them when the player or the trim track came or
 * went. layoutParts() then derives the fit rect from the strip's height and publishes it through
 * the model. Photos are painted here through the entry's camera and viewer transforms, videos by a
 * child widget. A tile flight can cover the picture, and after handOverToFlight() the closing
 * flight paints a stored one.
 */
#include "vexo/src/media/compose/compose_page_view.h"

#include "vexo/src/core/detach.h"
#include "vexo/src/media/compose/compose_page_controls.h"
#include "vexo/src/media/compose/compose_video_preview.h"
#include "vexo/src/media/media_commands_bar.h"
#include "vexo/src/media/media_host.h"
#include "vexo/src/media/widget_opacity.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vexo {
namespace {

// The corner radius the flying picture takes on its way into the bubble.
constexpr double kFlightCorner = 8;

// Where `size` shows fitted into `box`, centred; the box itself without a usable size.
QRectF fittedInto(const std::optional<QSizeF>& size, const QRectF& box) {
    if (!size || size->width() <= 0 || size->height() <= 0) {
        return box;
    }
    // A 400x200 size in a 100x100 box at the origin becomes 100x50 with its top left at (0, 25).
    const QSizeF shown = size->scaled(box.size(), Qt::KeepAspectRatio);
    return {box.center() - QPointF(shown.width(), shown.height()) / 2, shown};
}

} // namespace

// The tile flight's picture, over everything else of the page; it takes no input.
class ComposeFlightLayer final : public QWidget {
public:
    // Takes a function rather than a pointer, so the flight is looked up at each paint and may be
    // null by then.
    ComposeFlightLayer(std::function<MediaFlight*()> flight, QWidget* parent)
        : QWidget(parent), _flight(std::move(flight)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        MediaFlight* flight = _flight();
        const auto frame = flight ? flight->frame(std::nullopt, QRectF(rect())) : std::nullopt;
        if (frame) {
            QPainter painter(this);
            paintFlightFrame(painter, *frame);
        }
    }

private:
    std::function<MediaFlight*()> _flight;
};

ComposePageView::ComposePageView(ComposePageModel& model, ComposePageActions actions,
                                 QWidget* parent)
    : QWidget(parent), _model(model), _actions(std::move(actions)), _area(*this) {
    setObjectName(QStringLiteral("ComposePage"));
    setFocusPolicy(Qt::StrongFocus);
    // The close button and the flight layer must exist before showCurrent() below, because
    // layoutParts() uses both without a null check.
    _close = new ComposeCloseButton(_actions.cancel, this);
    _flightLayer = new ComposeFlightLayer(_actions.tileFlight, this);
    takePointers();
    _indexListener = _model.currentIndex().addListener([this] { showCurrent(); });
    // The listeners are stored in entry order, and the destructor pairs them with the entries by
    // index, so the model's list must keep its order while the view lives.
    for (const auto& entry : _model.entries()) {
        ComposeEntry* raw = entry.get();
        _entryListeners.push_back({raw->addListener([this, raw] {
                                       if (raw == &_model.focusedEntry()) {
                                           entryChanged();
                                       }
                                   }),
                                   raw->camera().addListener([this] { update(); }),
                                   raw->viewer().addListener([this] { update(); })});
    }
    showCurrent();
}

// The listeners capture this view and the model is held by reference, so the model has to outlive
// the view for them to be removed here.
ComposePageView::~ComposePageView() {
    _model.currentIndex().removeListener(_indexListener);
    for (std::size_t i = 0; i < _entryListeners.size(); ++i) {
        ComposeEntry& entry = *_model.entries()[i];
        entry.removeListener(_entryListeners[i].change);
        entry.camera().removeListener(_entryListeners[i].camera);
        entry.viewer().removeListener(_entryListeners[i].viewer);
    }
}

void ComposePageView::resizeEvent(QResizeEvent*) {
    layoutParts();
}

void ComposePageView::showEvent(QShowEvent*) {
    QWidget* focused = QApplication::focusWidget();
    // A child that already has the focus, such as the caption field, keeps it. With no focused
    // widget at all the page takes it.
    if (focused != this && !isAncestorOf(focused)) {
        setFocus(Qt::OtherFocusReason);
    }
}

std::optional<std::pair<QRectF, QImage>> ComposePageView::shownPicture() const {
    ComposeEntry& entry = _model.focusedEntry();
    if (entry.isImage() && entry.isCameraPlaced()) {
        const QImage& picture = shownImage(entry);
        if (picture.isNull()) {
            return std::nullopt;
        }
        // The rect comes from pictureTransform() alone; the drag offset and the dismiss transform
        // are applied in mediaShown(), not here.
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

void ComposePageView::publishFit() {
    layoutParts();
}

void ComposePageView::handOverToFlight(QImage picture) {
    // From here on showCurrent(), entryChanged() and the queued visibility change in
    // paintAsSurface() do nothing, so no widget hidden below is rebuilt or shown again by them.
    _handedOver = true;
    _area.enabled = false;
    _flying = std::move(picture);
    for (QWidget* part :
         {static_cast<QWidget*>(_close), _strip, static_cast<QWidget*>(_videoView)}) {
        if (part) {
            part->hide();
        }
    }
    update();
}

void ComposePageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A closing frame replaces the whole normal painting, backdrop included.
    if (const auto frame = _actions.closeFrame()) {
        paintFlight(painter, *frame);
        return;
    }
    const double chrome = _actions.chromeOpacity();
    // The backdrop fades with the bars: an opacity of 0.5 gives 127.5, rounded to an alpha of 128.
    painter.fillRect(rect(), QColor(0, 0, 0, int(std::lround(255 * chrome))));
    const SurfacePaint surface = paintAsSurface();
    ComposeEntry& entry = _model.focusedEntry();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (surface == SurfacePaint::covered) {
        return; // the tile flight draws the picture
    }
    if (surface == SurfacePaint::fading) {
        painter.setOpacity(chrome);
    }
    // Set before the neighbour is painted, so that a dismiss moves both pictures together.
    painter.setTransform(dismissTransform());
    if (_pageOffset != 0) {
        // The neighbour being dragged in, beside the item in view.
        const int index = _model.currentIndex().value() + (_pageOffset < 0 ? 1 : -1);
        // Dragging right on page 0 gives -1 and dragging left on the last page gives the entry
        // count; both fail here and nothing is drawn. Otherwise, in a page 400 wide, an offset of
        // -100 puts the next picture at 300 and an offset of 100 puts the previous one at -300.
        if (index >= 0 && std::size_t(index) < _model.entries().size()) {
            paintNeighbour(painter, *_model.entries()[std::size_t(index)],
                           _pageOffset + (_pageOffset < 0 ? width() : -width()));
        }
    }
    // Comes after the neighbour, whose own shift already includes the page offset.
    painter.translate(_pageOffset, 0);
    if (entry.isImage() && entry.isCameraPlaced()) {
        const QImage& picture = shownImage(entry);
        if (!picture.isNull()) {
            painter.save();
            // The `true` combines this with the dismiss and page transforms already set; without
            // it they would be replaced.
            painter.setTransform(pictureTransform(entry), true);
            painter.drawImage(QPointF(0, 0), picture);
            painter.restore();
        }
    }
}

void ComposePageView::followTileFlight() {
    fadeChrome();
    update();
}

std::optional<ComposePageView::MediaShown> ComposePageView::mediaShown() const {
    ComposeEntry& entry = _model.focusedEntry();
    // The left factor applies first: the page offset, then the dismiss transform. The painter in
    // paintEvent() composes them in the same order, so the rect reported here matches what is
    // drawn.
    const QTransform moved = QTransform::fromTranslate(_pageOffset, 0) * dismissTransform();
    if (_videoView) {
        const QRectF shown = _videoView->shownRect();
        if (!shown.isEmpty()) {
            return MediaShown{shown, true, [view = _videoView] { return view->shownPicture(); }};
        }
    } else if (entry.isImage() && entry.isCameraPlaced() && entry.source()) {
        const QImage& picture = shownImage(entry);
        if (!picture.isNull()) {
            const QRectF shown = (pictureTransform(entry) * moved)
                                     .mapRect(QRectF(QPointF(0, 0), QSizeF(picture.size())));
            return MediaShown{
                shown, true, [picture, shown] {
                    // Scales down but not up: a 4000x3000 picture shown at 400x300 is captured at
                    // 400x300, and shown at 8000x6000 it stays 4000x3000. The lambda holds its own
                    // copy of the image, so a later change of _output does not affect it.
                    const QSize size = shown.size().toSize().boundedTo(picture.size());
                    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                }};
        }
    }
    // Nothing can be shown yet, so the place the content will take is reported as not ready and
    // without a capture. An empty fit rect means the page has not been laid out with room for a
    // picture.
    const QRectF fit = entry.fitRect().value();
    if (fit.isEmpty()) {
        return std::nullopt;
    }
    return MediaShown{moved.mapRect(fittedInto(entry.contentSize(), fit)), false, {}};
}

SurfacePaint ComposePageView::paintAsSurface() {
    MediaFlight* flight = _actions.tileFlight();
    const std::optional<MediaShown> shown = flight ? mediaShown() : std::nullopt;
    // mediaShown() is asked just when there is a flight, so a value in `shown` also proves that
    // `flight` is not null. With neither, the page paints itself.
    const SurfacePaint surface =
        shown ? flight->surfacePaint(shown->rect, shown->ready, shown->capture)
              : SurfacePaint::self;
    const bool playerShows = surface != SurfacePaint::covered;
    if (_videoView && _videoView->isVisible() != playerShows) {
        // Not while painting: the player follows once this frame is done.
        QMetaObject::invokeMethod(
            this,
            [this, playerShows] {
                // Checked again because the preview may have been removed or the page handed over
                // before the queued call runs. Passing `this` as context drops the call if the
                // view is destroyed first.
                if (_videoView && !_handedOver) {
                    _videoView->setVisible(playerShows);
                }
            },
            Qt::QueuedConnection);
    }
    return surface;
}

void ComposePageView::fadeChrome() {
    const double opacity = _actions.chromeOpacity();
    for (QWidget* bar : {static_cast<QWidget*>(_close), _strip}) {
        if (bar) {
            setWidgetOpacity(*bar, opacity);
        }
    }
}

void ComposePageView::paintNeighbour(QPainter& painter, ComposeEntry& neighbour, double dx) const {
    const std::optional<QImage>& output = neighbour.preview();
    // An edited neighbour shows its rendered preview, or its plain source while that is not there;
    // with neither loaded nothing is drawn.
    const QImage* picture = neighbour.hasEdits() && output && !output->isNull()
                                ? &*output
                                : (neighbour.source() ? &*neighbour.source() : nullptr);
    if (!picture || picture->isNull()) {
        return;
    }
    // The focused entry's rect is used because the neighbour takes over exactly that one in
    // showPage().
    const QRectF fit = _model.focusedEntry().fitRect().value();
    const QSizeF shown = QSizeF(picture->size()).scaled(fit.size(), Qt::KeepAspectRatio);
    painter.drawImage(
        QRectF(fit.center() - QPointF(shown.width(), shown.height()) / 2 + QPointF(dx, 0), shown),
        *picture);
}

bool ComposePageView::showsTrackFor(ComposeEntry& entry) {
    return entry.video() && entry.video()->isInitialized();
}

bool ComposePageView::showsOutput(ComposeEntry& entry) const {
    return entry.hasEdits() && _output && !_output->isNull();
}

const QImage& ComposePageView::shownImage(ComposeEntry& entry) const {
    // Without an output the source must be loaded; callers test isCameraPlaced() first.
    return showsOutput(entry) ? *_output : *entry.source();
}

QTransform ComposePageView::pictureTransform(ComposeEntry& entry) const {
    // Goes by the same showsOutput() test as shownImage(), so that the picture and its transform
    // belong together: the rendered output has other bounds than the source and needs the crop
    // camera. The viewer transform applies last in both cases.
    return (showsOutput(entry) ? entry.cropOutputCamera() : entry.camera().value()) *
           entry.viewer().value();
}

void ComposePageView::paintFlight(QPainter& painter, const ComposeCloseFrame& frame) const {
    painter.fillRect(rect(), QColor(0, 0, 0, int(std::lround(255 * frame.backdrop))));
    // Without a picture or a target rect just the backdrop fades.
    if (_flying.isNull() || frame.rect.isEmpty()) {
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(frame.picture);
    QPainterPath clip;
    clip.addRoundedRect(frame.rect, kFlightCorner, kFlightCorner);
    painter.setClipPath(clip);
    // Fills the frame and lets the clip cut the excess: a 400x200 picture in a 100x100 frame is
    // drawn at 200x100, losing 50 on the left and on the right.
    const QSizeF covering =
        QSizeF(_flying.size()).scaled(frame.rect.size(), Qt::KeepAspectRatioByExpanding);
    painter.drawImage(
        QRectF(frame.rect.center() - QPointF(covering.width(), covering.height()) / 2, covering),
        _flying);
}

void ComposePageView::showCurrent() {
    if (_handedOver) {
        return;
    }
    ComposeEntry& entry = _model.focusedEntry();
    detach(watchOutput(entry));
    // The strip has to be rebuilt before layoutParts(), which measures its height to find the fit
    // rect.
    rebuildStrip();
    rebuildVideo();
    if (!entry.source() && entry.isImage()) {
        detach(entry.ensureSource());
    }
    layoutParts();
    update();
}

void ComposePageView::entryChanged() {
    if (_handedOver) {
        return; // the players released as the page closes bring nothing back
    }
    ComposeEntry& entry = _model.focusedEntry();
    detach(watchOutput(entry));
    // Compared with what the last rebuild recorded, so that ordinary changes merely repaint.
    // Rebuilding the strip each time would destroy the caption field in it, along with its focus
    // and cursor.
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

QCoro::Task<void> ComposePageView::watchOutput(ComposeEntry& entry) {
    if (!entry.hasEdits()) {
        _output.reset();
        co_return;
    }
    // The view, the entry or the page in view can all change while the output renders. All three
    // are checked afterwards, so a late image is not stored for another entry, and `entry` itself
    // is not used past the await.
    const QPointer<ComposePageView> self(this);
    const Weak<ComposeEntry> watched(&entry);
    auto output = co_await entry.composedImage();
    if (self && watched.get() && &_model.focusedEntry() == watched.get()) {
        _output = std::move(output);
        update();
    }
}

void ComposePageView::rebuildVideo() {
    delete _videoView;
    // Cleared at once, since the other methods take a non-null pointer to mean that a preview
    // exists.
    _videoView = nullptr;
    ComposeEntry& entry = _model.focusedEntry();
    _hasVideoView = entry.video() && entry.video()->player();
    if (_hasVideoView) {
        _videoView = new ComposeVideoPreview(entry, *entry.video()->player(), this);
        _videoView->setGeometry(rect());
        // Puts the new widget beneath the strip, the close button and the flight layer, which are
        // its siblings.
        _videoView->lower();
        _videoView->show();
    }
}

void ComposePageView::rebuildStrip() {
    // The strip goes before the scrubber model because the TrimScrubberView inside it was built on
    // a reference to that model.
    delete _strip;
    _scrubberModel.reset();
    ComposeEntry& entry = _model.focusedEntry();
    _strip = new QWidget(this);
    _strip->setObjectName(QStringLiteral("ComposeStrip"));
    _strip->setAutoFillBackground(true);
    QPalette palette = _strip->palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 0, 204));
    _strip->setPalette(palette);
    auto* column = new QVBoxLayout(_strip);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const int count = int(_model.entries().size());
    // A single item has nothing to switch to and gets no dots.
    if (count >= 2) {
        column->addWidget(new ComposeDots(
            count, _model.currentIndex().value(), [this](int index) { _model.showPage(index); },
            _strip));
    }
    ComposeVideo* video = entry.video();
    // Remembered so that entryChanged() can tell when the track has to appear or go.
    _showsTrack = showsTrackFor(entry);
    if (_showsTrack) {
        _scrubberModel = std::make_unique<TrimScrubberModel>(
            *video, video->player()->value().duration, entry.stills());
        // Not awaited: the strip is built and shown while the frames are still loading.
        detach(_scrubberModel->loadFrames());
        column->addWidget(new TrimScrubberView(*_scrubberModel, *video, _frames, _strip));
    }
    // For messages the submit action is handed to the caption field; an avatar has no caption and
    // gets it through the confirm button further down. Without an installed host neither is added.
    if (_model.showsCaption() && entry.caption() && MediaHost::isInstalled()) {
        MediaHost& host = MediaHost::current();
        if (QWidget* field =
                host.captionField(*entry.caption(), _actions.submit, host.addACaption(), _strip)) {
            field->setObjectName(QStringLiteral("ComposeCaption"));
            column->addWidget(field);
        }
    }
    // Media that is neither an image nor a video gets empty crop and draw callbacks.
    const bool editable = entry.isImage() || entry.isVideo();
    auto* commands =
        new MediaCommandsBar(editable ? _actions.crop : std::function<void()>(),
                             editable ? _actions.draw : std::function<void()>(), {}, _strip);
    column->addWidget(commands);
    if (_model.purpose() == ComposePurpose::avatar && MediaHost::isInstalled()) {
        auto* confirmRow = new QWidget(_strip);
        auto* row = new QVBoxLayout(confirmRow);
        row->setContentsMargins(16, 0, 16, 12);
        row->addWidget(MediaHost::current().confirmButton(_actions.submit, confirmRow));
        column->addWidget(confirmRow);
    }
    // A new strip starts at full opacity, so the current chrome opacity is applied before it is
    // shown; otherwise it would stand out during a flight or dismiss.
    fadeChrome();
    _strip->show();
}

// The order matters: the strip's height sets the bottom of the fit rect, and the rect is published
// before the video is placed. Stacking is then restored with the close button above the video, the
// strip above that and the flight layer on top.
void ComposePageView::layoutParts() {
    const EdgeInsets padding =
        MediaHost::isInstalled() ? MediaHost::current().insets().viewPadding() : EdgeInsets();
    _close->move(8, int(padding.top) + 4);
    const int stripHeight = _strip ? _strip->sizeHint().height() : 0;
    if (_strip) {
        _strip->setGeometry(0, height() - stripHeight, width(), stripHeight);
    }
    const double topBar = ComposeCloseButton::kSide + 8;
    // Below the top bar the larger of the system inset and the margin is used, not their sum, so a
    // page without an inset still keeps the margin.
    const QRectF fit(
        QPointF(ComposeEntry::kFitMargin, topBar + std::max(padding.top, ComposeEntry::kFitMargin)),
        QPointF(width() - ComposeEntry::kFitMargin,
                height() - stripHeight - ComposeEntry::kFitMargin));
    _model.publishFitRect(fit);
    placeVideo();
    _close->raise();
    if (_strip) {
        _strip->raise();
    }
    _flightLayer->setGeometry(rect());
    _flightLayer->raise();
}

void ComposePageView::placeVideo() {
    if (!_videoView) {
        return;
    }
    // The widget keeps covering the whole page while dragged; the movement is passed on as a
    // transform, the same product that mediaShown() uses for photos.
    _videoView->setGeometry(rect());
    _videoView->setPlacement(QTransform::fromTranslate(_pageOffset, 0) * dismissTransform());
}

} // namespace vexo
