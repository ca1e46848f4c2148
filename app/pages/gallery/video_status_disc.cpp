/*
 * Draws a round status glyph and cross-fades from the old state to the new one. setStatus records
 * both states and starts a fade and a blur, whose listeners ask for repaints. paintEvent mixes the
 * two states into an off-screen image, blurs it and draws it with the opacity the owner supplies.
 * A frame ticker turns the ring as long as either recorded state uses one.
 */
#include "app/pages/gallery/video_status_disc.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "vexo/src/anim/named_curves.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/media/blur_image.h"
#include "vexo/src/media/video_painters.h"

#include <QPainter>

#include <numbers>

namespace tovik {
namespace {

constexpr double kDiscMargin = 20;
constexpr double kBlurSigma = 8;
constexpr std::chrono::milliseconds kSpinPeriod{1000};

// Reduced motion shortens the fade and the blur to nothing; the ring's spin does not pass through
// here.
std::chrono::milliseconds motionTime(std::chrono::milliseconds duration) {
    return motion().reducedMotion() ? std::chrono::milliseconds{0} : duration;
}

} // namespace

VideoStatusDisc::VideoStatusDisc(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    resize(static_cast<int>(kSize + 2 * kDiscMargin), static_cast<int>(kSize + 2 * kDiscMargin));
    _fade.addListener([this] { update(); });
    _blur.addListener([this] { update(); });
}

VideoStatusDisc::~VideoStatusDisc() = default;

void VideoStatusDisc::setStatus(CenterStatusState state, std::optional<double> progress) {
    // Handled apart from the state, because progress changes while the state stays the same and
    // must then repaint without restarting the fade.
    if (progress != _progress) {
        _progress = progress;
        update();
    }
    if (state == _state) {
        return;
    }
    // Only two states are kept. If play is still fading into buffering when pause arrives, play
    // drops out at once and buffering becomes the one that fades.
    _previous = _state;
    _state = state;
    const auto duration = motionTime(kFade);
    // Only the fade starts over. The blur goes on from its present value, so it does not jump, and
    // it stays at 0 between two visible states once it has settled there.
    _fade.setValue(0);
    _fade.animateTo(1, duration, vexo::Curves::linear);
    _blur.animateTo(state == CenterStatusState::hidden ? 1.0 : 0.0, duration,
                    vexo::Curves::easeInOut);
    syncSpin();
    update();
}

void VideoStatusDisc::syncSpin() {
    const auto spins = [](CenterStatusState s) {
        return s == CenterStatusState::buffering || s == CenterStatusState::progress;
    };
    // The previous state counts too, so a ring that is fading out keeps turning.
    if (spins(_state) || spins(_previous)) {
        // A running ticker is kept, so the angle does not jump back when buffering turns into
        // progress.
        if (!_spinTicker) {
            _spinStart = vexo::clock().monotonic();
            _spinTicker = vexo::frameTicker().everyFrame([this](std::chrono::microseconds) {
                const auto elapsed = vexo::clock().monotonic() - _spinStart;
                const auto period =
                    std::chrono::duration_cast<std::chrono::microseconds>(kSpinPeriod);
                // The part of the current turn done, from 0 to just under 1: 2.25 s after the
                // start gives 0.25, a quarter turn. It comes from the clock, so skipped frames do
                // not slow the ring.
                _spin = static_cast<double>(elapsed.count() % period.count()) /
                        static_cast<double>(period.count());
                update();
            });
        }
    } else {
        _spinTicker.reset();
    }
}

void VideoStatusDisc::paintState(QPainter& painter, CenterStatusState state) const {
    if (state == CenterStatusState::hidden) {
        return;
    }
    const QRectF disc(kDiscMargin, kDiscMargin, kSize, kSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 128));
    painter.drawEllipse(disc);
    const QColor glyph = designColors().palette().onMedia;
    painter.save();
    painter.translate(disc.topLeft());
    switch (state) {
    case CenterStatusState::play:
        vexo::PlayTrianglePainter{glyph}.paint(painter, disc.size());
        break;
    case CenterStatusState::pause:
        vexo::PauseBarsPainter{glyph}.paint(painter, disc.size());
        break;
    case CenterStatusState::buffering:
    case CenterStatusState::progress: {
        vexo::RadialRingPainter ring;
        ring.color = glyph;
        ring.spin = _spin * 2 * std::numbers::pi;
        // Buffering leaves the ring's progress unset; in the progress state a missing value counts
        // as 0.
        if (state == CenterStatusState::progress) {
            ring.progress = _progress.value_or(0);
        }
        ring.paint(painter, disc.size());
        break;
    }
    case CenterStatusState::hidden:
        break;
    }
    painter.restore();
}

void VideoStatusDisc::paintEvent(QPaintEvent*) {
    const double fade = _fade.value();
    const double blur = _blur.value();
    // During the fade a hidden state still has the previous one to paint, so only a finished fade
    // may skip the work.
    if (fade >= 1 && _state == CenterStatusState::hidden) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // The image is sized in device pixels, 180 across for 90 at a ratio of 2, while the painting
    // below keeps logical coordinates.
    QImage layer(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        // The enclosing block ends this painter before the image is blurred and replaced.
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing);
        if (fade < 1) {
            painter.setOpacity(1 - fade);
            paintState(painter, _previous);
        }
        painter.setOpacity(fade);
        paintState(painter, _state);
    }
    if (blur >= 0.01) {
        // The blur works on device pixels, so sigma grows with the ratio: half blurred at a ratio
        // of 2 it is 8 * 0.5 * 2 = 8. The ratio is set again so that the result is drawn at its
        // logical size.
        layer = vexo::blurImage(layer, kBlurSigma * blur * ratio);
        layer.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.setOpacity(opacity ? opacity() : 1.0);
    painter.drawImage(QPointF(0, 0), layer);
}

} // namespace tovik
