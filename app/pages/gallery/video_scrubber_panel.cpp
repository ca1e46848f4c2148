/*
 * Paints the video's seek bar and turns mouse drags, arrow keys and assistive-technology steps
 * into seeks. Playback state is read from the video controller at each paint, and the controller's
 * notifications only ask for a repaint. Mouse events go through the drag object; keys and the
 * accessible slider go through seekTo, which borrows the seek callback the drag object carries.
 * The collapse fraction steers painting and input alike: as it grows, the labels shrink, the bar
 * widens into their room, and from one half on presses are refused.
 */
#include "app/pages/gallery/video_scrubber_panel.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/models/assets/asset_metrics.h"
#include "app/pages/gallery/gallery_glass.h"
#include "app/pages/gallery/gallery_shell.h"
#include "app/widgets/kit_accessibility.h"
#include "vexo/src/media/reader_node.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tovik {

namespace {

// Keeps the fraction: 1500 ms becomes 1.5. setCurrentValue reverses it.
double inSeconds(VideoMillis at) {
    return std::chrono::duration<double>(at).count();
}

// What assistive technology reads of the scrubber: a slider from 0 to the video's length in
// seconds, its value the time the bar shows, stepped as the arrow keys step it.
class ScrubberAccessible final : public KitSliderAccessible {
public:
    explicit ScrubberAccessible(VideoScrubberPanel* panel) : KitSliderAccessible(panel) {}

    QVariant currentValue() const override { return inSeconds(panel()->shownPosition()); }
    void setCurrentValue(const QVariant& value) override {
        // Rounds to the nearest millisecond, so 12.3456 becomes 12346 ms; seekTo then holds it
        // within the video.
        panel()->seekTo(VideoMillis(std::llround(value.toDouble() * 1000)));
    }
    QVariant maximumValue() const override { return inSeconds(panel()->duration()); }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return inSeconds(VideoScrubberPanel::kKeyStep); }

protected:
    QString sliderName() const override { return l10n().galleryPlaybackPosition(); }
    QString valueText() const override {
        return formatMediaDuration(panel()->shownPosition()) + QStringLiteral(" / ") +
               formatMediaDuration(panel()->duration());
    }
    // The direction is not looked at, because seekTo clamps a step past either end; only a length
    // of zero refuses both.
    bool canStep(bool) const override { return panel()->duration() > VideoMillis(0); }
    void step(bool up) override {
        panel()->seekBy(up ? VideoScrubberPanel::kKeyStep : -VideoScrubberPanel::kKeyStep);
    }

private:
    // The cast holds because the constructor takes nothing but a VideoScrubberPanel.
    VideoScrubberPanel* panel() const { return static_cast<VideoScrubberPanel*>(widget()); }
};

} // namespace

VideoScrubberPanel::VideoScrubberPanel(GalleryVideoController& video, GalleryShell& shell,
                                       std::function<double()> collapse, QWidget* parent)
    : QWidget(parent), _video(video), _shell(shell), _collapse(std::move(collapse)) {
    // The local static runs the registration once, when the first panel is built, however many
    // follow.
    static const bool described = [] {
        registerAccessible(VideoScrubberPanel::staticMetaObject, [](QWidget* widget) {
            return new ScrubberAccessible(static_cast<VideoScrubberPanel*>(widget));
        });
        return true;
    }();
    (void)described;
    // Built while assistive technology listens, it may have been described already as the plain
    // widget it was until its own constructor ran: that description goes.
    if (QAccessible::isActive()) {
        QAccessibleInterface* earlier = QAccessible::queryAccessibleInterface(this);
        // Qt caches one interface per object, so a plain one left in place would keep answering
        // later queries. One of the right type stays.
        if (earlier && !dynamic_cast<ScrubberAccessible*>(earlier)) {
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(earlier));
        }
    }
    setAttribute(Qt::WA_NoSystemBackground);
    // Tab reaches it; a click leaves the focus where it was, so Space keeps playing and pausing.
    setFocusPolicy(Qt::TabFocus);
    // The callback captures this, so the destructor has to end the subscription before the panel
    // is gone.
    _subscription = vexo::subscribe(_video, [this] { update(); });
}

VideoScrubberPanel::~VideoScrubberPanel() {
    if (_subscription) {
        _subscription();
    }
}

double VideoScrubberPanel::collapse() const {
    // A missing callback counts as expanded. The clamp keeps the label width computed from this
    // between 0 and kLabelWidth.
    return std::clamp(_collapse ? _collapse() : 0.0, 0.0, 1.0);
}

VideoMillis VideoScrubberPanel::shownPosition() const {
    return _drag.position().value_or(_video.position());
}

VideoMillis VideoScrubberPanel::duration() const {
    return _video.duration();
}

void VideoScrubberPanel::seekTo(VideoMillis at) {
    // Without a seek callback or a length nothing happens. The length check also keeps the clamp's
    // upper bound above its lower one. In a 60 s video a request for 63 s lands on 60 s.
    if (_drag.seek && _video.duration() > VideoMillis(0)) {
        _drag.seek(std::clamp(at, VideoMillis(0), _video.duration()));
        update();
    }
}

void VideoScrubberPanel::seekBy(VideoMillis step) {
    // Counts from the shown place, so a step during a drag starts where the drag is. With 3 s
    // shown, a step back of 5 s asks for -2 s, which seekTo turns into 0.
    seekTo(shownPosition() + step);
}

void VideoScrubberPanel::keyPressEvent(QKeyEvent* event) {
    // The arrows seek here instead of turning the gallery's pages.
    if (event->modifiers() == Qt::NoModifier &&
        (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        seekBy(event->key() == Qt::Key_Right ? kKeyStep : -kKeyStep);
        event->accept();
        return;
    }
    // The base class leaves the key ignored, so it travels on to the parent widget; arrows held
    // with a modifier go this way too.
    QWidget::keyPressEvent(event);
}

void VideoScrubberPanel::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void VideoScrubberPanel::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

QRectF VideoScrubberPanel::barRect() const {
    // Each side gives up the padding and a label that shrinks with the collapse. At 400 px wide
    // the expanded bar starts at 72 and is 256 wide; fully collapsed it starts at 12 and is 376
    // wide. A panel too narrow for the labels gets a width of 0, not a negative one.
    const double label = (1 - collapse()) * kLabelWidth;
    return {kPadding + label, 0, std::max(0.0, width() - 2 * kPadding - 2 * label), kHeight};
}

void VideoScrubberPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The flight's opacity covers everything painted here; glass and labels multiply their own
    // collapse fade onto it, while the bar keeps to the flight's alone.
    painter.setOpacity(_shell.flightOpacity());
    const double t = collapse();
    const double opacity = std::clamp(1 - t, 0.0, 1.0);
    const Palette& palette = designColors().palette();
    if (opacity > 0) {
        painter.save();
        painter.setOpacity(painter.opacity() * opacity);
        paintGalleryGlass(painter, *this, _shell, rect(), kHeight / 2);
        painter.restore();
    }
    const VideoMillis shown = shownPosition();
    const QRectF bar = barRect();
    const double label = (1 - t) * kLabelWidth;
    if (opacity > 0 && label > 1) {
        painter.save();
        painter.setOpacity(painter.opacity() * opacity);
        painter.setPen(palette.onMedia);
        painter.setFont(designText().galleryTimestamp.font());
        painter.drawText(QRectF(kPadding, 0, label, kHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         formatMediaDuration(shown));
        // The right label begins where the bar ends: at 400 px, expanded, it spans 328 to 388,
        // which leaves the padding free.
        painter.drawText(QRectF(bar.right(), 0, label, kHeight), Qt::AlignRight | Qt::AlignVCenter,
                         formatRemaining(shown, _video.duration()));
        painter.restore();
    }
    ScrubberInputs inputs;
    inputs.position = shown;
    inputs.duration = _video.duration();
    inputs.buffered = _video.buffered();
    inputs.dragging = _drag.dragging();
    inputs.collapse = t;
    inputs.track = palette.mediaTrack;
    inputs.bufferedColor = palette.mediaBuffered;
    inputs.played = palette.onMedia;
    const ScrubberShape shape = scrubberShape(bar.size(), inputs);
    // The shape was worked out from the bar's size alone, so its coordinates start at the bar's
    // corner.
    painter.translate(bar.topLeft());
    painter.setPen(Qt::NoPen);
    QPainterPath track;
    track.addRoundedRect(shape.track, shape.radius, shape.radius);
    painter.fillPath(track, shape.trackColor);
    // The clip gives the plain rectangles the track's rounded ends. Played is filled after
    // buffered so that it covers it, and the restore lifts the clip so the knob is not cut to the
    // track.
    painter.save();
    painter.setClipPath(track);
    for (const QRectF& range : shape.buffered) {
        painter.fillRect(range, shape.bufferedColor);
    }
    if (shape.played) {
        painter.fillRect(*shape.played, shape.playedColor);
    }
    painter.restore();
    if (shape.knob) {
        painter.setBrush(shape.playedColor);
        painter.drawEllipse(*shape.knob, shape.knobRadius, shape.knobRadius);
    }
    if (hasFocus() && opacity > 0) {
        // The ring surrounds the whole panel, so the shift to the bar's corner has to be undone
        // first.
        painter.resetTransform();
        vexo::paintFocusRing(painter, QRectF(rect()), (height() - 3.0) / 2);
    }
}

void VideoScrubberPanel::mousePressEvent(QMouseEvent* event) {
    // Collapse is checked only here: a drag begun earlier goes on even if the panel collapses past
    // one half meanwhile.
    if (event->button() != Qt::LeftButton || collapse() >= 0.5) {
        event->ignore();
        return;
    }
    const QRectF bar = barRect();
    // The pointer is measured from the bar's left edge, so over the left label x is negative and
    // over the right one it exceeds the width.
    _drag.down(event->position().x() - bar.left(), bar.width(), _video.duration());
    update();
    event->accept();
}

void VideoScrubberPanel::mouseMoveEvent(QMouseEvent* event) {
    if (!_drag.dragging()) {
        event->ignore();
        return;
    }
    // Measured anew at each move, since a resize or a changing collapse can shift the bar during a
    // drag.
    const QRectF bar = barRect();
    _drag.update(event->position().x() - bar.left(), bar.width(), _video.duration());
    update();
    event->accept();
}

void VideoScrubberPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (!_drag.dragging()) {
        event->ignore();
        return;
    }
    _drag.end();
    update();
    event->accept();
}

} // namespace tovik
