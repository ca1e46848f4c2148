/*
 * Draws the camera screen's controls and turns clicks, drags, keys and screen-reader presses into
 * callbacks. Widgets build small painters from their current state at each paint, so a state
 * change needs no more than an update(). setState(), setPhoto() and setChoice() change what is
 * shown without calling back, while user input goes out through stored callbacks, each checked for
 * being set. PhotoVideoSwap reports the wanted mode and leaves its own until setPhoto() is called,
 * whereas CameraBackgroundPicker stores the new choice first and then reports it.
 */
#include "vexo/src/media/camera/camera_controls.h"

#include "vexo/src/camera/x_camera_preview.h"
#include "vexo/src/media/design.h"
#include "vexo/src/media/reader_node.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vexo {
namespace {

const QColor kAmber(0xFF, 0xC1, 0x07);
constexpr int kAnimationMs = 190;
// In pixels per second, the unit mouseMoveEvent() computes; a drag has to be faster than this to
// count as a flick.
constexpr double kFlickVelocity = 500;

// Blends each channel, alpha included, on a straight line: t = 0 gives `from` and 1 gives `to`.
// Callers keep t within 0 to 1, since beyond it a channel could leave the range QColor accepts.
QColor mixed(const QColor& from, const QColor& to, double t) {
    const auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()),
                  mix(from.blue(), to.blue()), mix(from.alpha(), to.alpha()));
}

// Scales the alpha the colour already has instead of replacing it, so a half-transparent colour at
// 0.5 ends up a quarter opaque.
QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

} // namespace

// Recording shrinks the 64-wide area by 18 on each side, which leaves a 28-wide square starting at
// 24, still centred on the same point.
QRectF ShutterPainter::shapeRect(CameraButtonState state) {
    const double margin = state == CameraButtonState::recording ? 18 : 0;
    // Ring 3 and padding 3 around the 64 × 64 area.
    return QRectF(6, 6, 64, 64).adjusted(margin, margin, -margin, -margin);
}

// 32 is half of the 64-wide area, so the rounded rectangle comes out as a full circle; 3 only
// softens the corners of the recording square.
double ShutterPainter::shapeRadius(CameraButtonState state) {
    return state == CameraButtonState::recording ? 3 : 32;
}

void ShutterPainter::paint(QPainter& painter, QSizeF size) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // All the numbers below are in units of a kSide-wide button, and this scale fits them to the
    // size asked for. The restore() at the end takes the scale off the caller's painter again.
    painter.scale(size.width() / kSide, size.height() / kSide);
    painter.setPen(QPen(onMedia, 3));
    painter.setBrush(Qt::NoBrush);
    // The outline is centred on the ellipse's edge, so an inset of half the pen's 3 keeps the
    // whole ring inside the button.
    painter.drawEllipse(QRectF(1.5, 1.5, kSide - 3, kSide - 3));
    painter.setPen(Qt::NoPen);
    painter.setBrush(state == CameraButtonState::photo ? onMedia : destructive);
    const double radius = shapeRadius(state);
    painter.drawRoundedRect(shapeRect(state), radius, radius);
    painter.restore();
}

void CameraGuidelinePainter::paint(QPainter& painter, QSizeF size) const {
    const double w = size.width();
    const double h = size.height();
    painter.save();
    // A pen of width 0 is cosmetic in Qt: it stays one pixel wide however the painter is scaled.
    painter.setPen(QPen(color, 0));
    const QLineF lines[] = {
        {0, 0, 30, 0},         {0, 0, 0, 30},         {w - 1, 0, w - 31, 0},
        {w - 1, 0, w - 1, 30}, {w - 1, h, w - 31, h}, {w - 1, h, w - 1, h - 30},
        {0, h, 30, h},         {0, h, 0, h - 30},
    };
    painter.drawLines(lines, int(std::size(lines)));
    painter.restore();
}

// Gives a bar's height as a share of the full height, between 0.35 and 1, on a sine wave with the
// four bars a quarter turn apart. At phase 0, bar 1 has turn 0.25 and share 1, while bar 3 has
// turn 0.75 and share 0.35. Phases 0 and 1 give the same heights, so a looping phase shows no
// jump.
double WaveformPainter::barShare(int bar, double phase) {
    const double turn = std::fmod(bar / 4.0 + phase, 1.0);
    return (std::sin(2 * std::numbers::pi * turn) * 0.5 + 0.5) * 0.65 + 0.35;
}

void WaveformPainter::paint(QPainter& painter, QSizeF size) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (int i = 0; i < 4; ++i) {
        const double height = barShare(i, phase) * size.height();
        // The four bars, 2 wide each, take 8 of the width and the rest is split into three gaps.
        // At a width of 18 the step is 5.33, so the last bar starts at 16 and ends exactly at the
        // right edge.
        const double left = i * ((size.width() - 8) / 3 + 2);
        painter.drawRoundedRect(QRectF(left, (size.height() - height) / 2, 2, height), 1, 1);
    }
    painter.restore();
}

CameraButton::CameraButton(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    // With this policy Qt hands right clicks to the widget's own mouse events and does not pass a
    // context menu request to the parent; mousePressEvent() relies on that for the long press.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Both entries are functions that read the members when they run, so the spoken name follows
    // setState() and a tap handler may be set after construction.
    coverForReader(*this, {.name =
                               [this] {
                                   switch (_state) {
                                   case CameraButtonState::photo:
                                       break;
                                   case CameraButtonState::video:
                                       return colors().controlName(MediaControl::recordVideo);
                                   case CameraButtonState::recording:
                                       return colors().controlName(MediaControl::stopRecording);
                                   }
                                   return colors().controlName(MediaControl::takePhoto);
                               },
                           .press =
                               [this] {
                                   if (_onTap) {
                                       _onTap();
                                   }
                               }});
}

void CameraButton::setState(CameraButtonState state) {
    if (state != _state) {
        _state = state;
        update();
    }
}

void CameraButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (_pressed) {
        painter.setOpacity(0.8);
    }
    ShutterPainter{_state, colors().onMedia(), colors().onMediaDestructive()}.paint(painter,
                                                                                    size());
}

// The pressed look comes on for whichever button goes down, and mouseReleaseEvent() takes it off
// again.
void CameraButton::mousePressEvent(QMouseEvent* event) {
    _pressed = true;
    update();
    // A right click is the desktop's long press.
    if (event->button() == Qt::RightButton && _onLongPress) {
        _onLongPress();
    }
}

// A tap needs the left button released inside the widget, so dragging off before letting go
// cancels it. Releasing the right button after a long press does not count as a tap either. The
// pressed look is cleared before the callback runs.
void CameraButton::mouseReleaseEvent(QMouseEvent* event) {
    _pressed = false;
    update();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        _onTap) {
        _onTap();
    }
}

PhotoVideoSwap::PhotoVideoSwap(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(kHeight);
    // Spot 0 is the photo half and spot 1 the video half, the order resizeEvent() relies on. The
    // lambdas copy `photo` because the loop variable is gone by the time they run.
    for (const bool photo : {true, false}) {
        _spots[photo ? 0 : 1] = new ReaderSpot(
            {.role = QAccessible::RadioButton,
             .name = [photo] { return photo ? QStringLiteral("PHOTO") : QStringLiteral("VIDEO"); },
             .checked = [this, photo] { return _isPhoto == photo; },
             .press =
                 [this, photo] {
                     // Pressing the mode already chosen does nothing here, unlike a mouse click,
                     // which toggles.
                     if (photo != _isPhoto && _onChange) {
                         _onChange(photo);
                     }
                 }},
            this);
    }
    _animation.setDuration(kAnimationMs);
    _animation.setEasingCurve(QEasingCurve::InOutCubic);
    // _slide is the row's position, 0 with PHOTO chosen and 1 with VIDEO; painting reads this
    // value and not _isPhoto, so the labels can stand between the two modes.
    connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _slide = value.toDouble();
        update();
    });
}

// The mode changes at once and only the picture lags behind, so `checked` in the reader spots is
// right even while the row still slides.
void PhotoVideoSwap::setPhoto(bool isPhoto) {
    if (isPhoto == _isPhoto) {
        return;
    }
    _isPhoto = isPhoto;
    if (!isVisible()) {
        // Nothing to watch slide: the switch shows the new mode when it appears.
        _animation.stop();
        _slide = isPhoto ? 0 : 1;
        return;
    }
    animateTo(isPhoto ? 0 : 1);
}

// Starts from the current _slide and not from the other end, so a change during a slide or after a
// drag goes on without a jump. The duration is the same however short the distance.
void PhotoVideoSwap::animateTo(double target) {
    _animation.stop();
    _animation.setStartValue(_slide);
    _animation.setEndValue(target);
    _animation.start();
}

// A flick beats the position: at slide 0.2 with a velocity of -600 the answer is video, although
// the row is nearer to photo. Moving right leads to photo, as the row follows the pointer. At 500
// or less either way the nearer mode wins, and exactly 0.5 goes to photo.
bool PhotoVideoSwap::dragSelectsPhoto(double slide, double velocity) {
    if (velocity < -kFlickVelocity) {
        return false;
    }
    if (velocity > kFlickVelocity) {
        return true;
    }
    return slide <= 0.5;
}

void PhotoVideoSwap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = colors().bodySmall();
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    // A slide of 1 moves the row left by one option width, so VIDEO then stands exactly where
    // PHOTO stood at 0.
    const double rowLeft = width() / 2.0 - kOptionWidth + 40 - kOptionWidth * _slide;
    const struct {
        const char* label;
        double distance;
    } options[] = {{"PHOTO", _slide}, {"VIDEO", 1 - _slide}};
    for (int i = 0; i < 2; ++i) {
        // Distance from being chosen: 0 is full size, opaque and amber, 1 is 0.8 size, half opaque
        // and in the media's colour. Halfway through a slide both labels are at 0.5, so each has
        // scale 0.9 and opacity 0.75.
        const double x = std::clamp(options[i].distance, 0.0, 1.0);
        const QRectF box(rowLeft + i * kOptionWidth, (height() - kHeight) / 2.0, kOptionWidth,
                         kHeight);
        painter.save();
        painter.setOpacity(1 - 0.5 * x);
        // Moving the origin to the label's centre first makes the scaling shrink it in place;
        // otherwise it would drift towards the widget's corner.
        painter.translate(box.center());
        painter.scale(1 - 0.2 * x, 1 - 0.2 * x);
        painter.setPen(mixed(kAmber, colors().onMedia(), x));
        painter.drawText(QRectF(-kOptionWidth / 2.0, -kHeight / 2.0, kOptionWidth, kHeight),
                         Qt::AlignCenter, QString::fromLatin1(options[i].label));
        painter.restore();
    }
}

// Remembers where the slide was, not just the pointer, so that a drag begun in mid-animation
// carries on from the visible position. The position and time are the baseline for the first
// velocity.
void PhotoVideoSwap::mousePressEvent(QMouseEvent* event) {
    _dragStart = event->position();
    _slideAtPress = _slide;
    _dragged = false;
    _lastX = event->position().x();
    _lastMoveMs = QDateTime::currentMSecsSinceEpoch();
    _velocity = 0;
}

void PhotoVideoSwap::mouseMoveEvent(QMouseEvent* event) {
    if (!_dragStart) {
        return;
    }
    const double dx = event->position().x() - _dragStart->x();
    // Up to 4 pixels of movement still counts as a click. Once passed, the flag stays set until
    // the next press, so returning to the start does not turn the drag back into a click.
    if (std::abs(dx) > 4) {
        _dragged = true;
    }
    if (_dragged) {
        // A running animation would go on writing _slide and pull the row away from the pointer.
        _animation.stop();
        // Dragging left raises the slide: from 0, a move of half an option width to the left gives
        // 0.5. The clamp stops the row at either end.
        _slide = std::clamp(_slideAtPress - dx / kOptionWidth, 0.0, 1.0);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Two moves within the same millisecond would divide by zero, so the earlier velocity is
        // kept. The velocity is that of the latest step, not an average over the drag.
        if (now > _lastMoveMs) {
            _velocity = (event->position().x() - _lastX) * 1000.0 / double(now - _lastMoveMs);
        }
        _lastX = event->position().x();
        _lastMoveMs = now;
        update();
    }
}

void PhotoVideoSwap::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const double half = width() / 2.0;
    placeSpot(_spots[0], QRectF(0, 0, half, height()));
    placeSpot(_spots[1], QRectF(half, 0, width() - half, height()));
}

void PhotoVideoSwap::mouseReleaseEvent(QMouseEvent*) {
    if (!_dragStart) {
        return;
    }
    _dragStart.reset();
    // A plain click toggles the mode wherever it lands, on either label or beside them.
    if (!_dragged) {
        if (_onChange) {
            _onChange(!_isPhoto);
        }
        return;
    }
    const bool photo = dragSelectsPhoto(_slide, _velocity);
    if (photo == _isPhoto) {
        // setPhoto() returns early for an unchanged mode, so a drag that ends where it began has
        // to be slid back from here.
        animateTo(_isPhoto ? 0 : 1);
    } else if (_onChange) {
        // _isPhoto is left alone; a setPhoto() call with the new mode then animates on from where
        // the drag left the row.
        _onChange(photo);
    }
}

// Adds up the same parts as optionRects(), so the last option ends kPadding before the right edge;
// change the two together. Rounding up keeps the text from being cut when sizeHint() turns the
// result into an int.
double BackgroundChoicePainter::width() const {
    const QFontMetricsF metrics(font);
    double total = 2 * kPadding + metrics.horizontalAdvance(title) + 2 * kOptionPadding;
    for (const QString& label : labels) {
        total += metrics.horizontalAdvance(label) + 2 * kOptionPadding;
    }
    return std::ceil(total);
}

std::array<QRectF, 3> BackgroundChoicePainter::optionRects() const {
    const QFontMetricsF metrics(font);
    std::array<QRectF, 3> boxes;
    // The options start after the title, which has kOptionPadding on both sides of it just like a
    // label.
    double x = kPadding + metrics.horizontalAdvance(title) + 2 * kOptionPadding;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const double w = metrics.horizontalAdvance(labels[i]) + 2 * kOptionPadding;
        boxes[i] = QRectF(x, kPadding, w, kHeight - 2 * kPadding);
        x += w;
    }
    return boxes;
}

void BackgroundChoicePainter::paint(QPainter& painter, QSizeF size) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill(QPointF(), size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(onMedia, 0.15));
    painter.drawRoundedRect(pill, kHeight / 2, kHeight / 2);
    if (focused) {
        painter.setPen(QPen(kAmber, 2));
        painter.setBrush(Qt::NoBrush);
        // The 2-wide outline is inset by 1, with a radius smaller by 1, so it lies inside the pill
        // and is not clipped at the widget's edge.
        painter.drawRoundedRect(pill.adjusted(1, 1, -1, -1), kHeight / 2 - 1, kHeight / 2 - 1);
    }
    painter.setFont(font);
    painter.setPen(withOpacity(onMedia, 0.7));
    painter.drawText(QRectF(kPadding + kOptionPadding, 0, size.width(), size.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, title);
    const auto boxes = optionRects();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        // An index outside the three options matches none of them, and the pill is then drawn
        // without a highlight.
        const bool chosen = int(i) == selected;
        if (chosen) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(kAmber);
            const double radius = boxes[i].height() / 2;
            painter.drawRoundedRect(boxes[i], radius, radius);
        }
        // Dark text on the amber pill, the media's light text elsewhere.
        painter.setPen(chosen ? QColor(Qt::black) : onMedia);
        painter.drawText(boxes[i], Qt::AlignCenter, labels[i]);
    }
    painter.restore();
}

CameraBackgroundPicker::CameraBackgroundPicker(QWidget* parent) : QWidget(parent) {
    // Tab reaches it; a click does not take the focus, which keeps Space on the shutter.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(colors().cameraBackground());
    // Pointers to the host's methods, not finished texts, so each spot asks for its label whenever
    // its name is read.
    const std::array<QString (MediaHost::*)() const, 3> names{&MediaHost::cameraBackgroundOff,
                                                              &MediaHost::cameraBackgroundBlur,
                                                              &MediaHost::cameraBackgroundDim};
    for (std::size_t i = 0; i < _spots.size(); ++i) {
        _spots[i] = new ReaderSpot({.role = QAccessible::RadioButton,
                                    .name = [name = names[i]] { return (colors().*name)(); },
                                    .checked = [this, i] { return _choice == kChoices[i]; },
                                    .press = [this, i] { choose(int(i)); },
                                    .tabStop = false},
                                   this);
    }
}

void CameraBackgroundPicker::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (std::size_t i = 0; i < _spots.size(); ++i) {
        placeSpot(_spots[i], optionRect(kChoices[i]));
    }
}

// Painting, sizeHint() and optionRect() all go through this, so what is drawn and what can be
// clicked come from the same font, labels and paddings.
BackgroundChoicePainter CameraBackgroundPicker::painter() const {
    QFont font = colors().bodySmall();
    font.setWeight(QFont::Medium);
    const auto index = std::find(kChoices.begin(), kChoices.end(), _choice) - kChoices.begin();
    return {colors().cameraBackground(),
            {colors().cameraBackgroundOff(), colors().cameraBackgroundBlur(),
             colors().cameraBackgroundDim()},
            int(index),
            hasFocus(),
            font,
            colors().onMedia()};
}

QSize CameraBackgroundPicker::sizeHint() const {
    return {int(painter().width()), int(BackgroundChoicePainter::kHeight)};
}

// Shows a choice set from outside and does not call _onChoose; choose() is the way in for the
// user's input.
void CameraBackgroundPicker::setChoice(XCameraEffect effect) {
    if (effect != _choice) {
        _choice = effect;
        update();
    }
}

void CameraBackgroundPicker::choose(int index) {
    // The clamp makes the arrow keys stop at the ends: Left on the first option asks for -1, gets
    // 0, and returns below as nothing changed.
    const XCameraEffect effect = kChoices[std::size_t(std::clamp(index, 0, 2))];
    if (effect == _choice) {
        return;
    }
    // Stored before the callback, so a handler that looks at the picker already finds the new
    // choice.
    setChoice(effect);
    if (_onChoose) {
        _onChoose(effect);
    }
}

void CameraBackgroundPicker::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    painter().paint(canvas, size());
}

// The effect has to be one of kChoices: for another, find() gives the end of the table, and at()
// throws for an index beyond the three boxes.
QRectF CameraBackgroundPicker::optionRect(XCameraEffect effect) const {
    const auto index =
        std::size_t(std::find(kChoices.begin(), kChoices.end(), effect) - kChoices.begin());
    const QRectF box = painter().optionRects().at(index);
    // The whole height of the pill counts, not just the amber pill's.
    return QRectF(box.left(), 0, box.width(), height());
}

// A release over the title or the outer padding hits no option and changes nothing. Neighbouring
// boxes share an edge, and a point exactly on it goes to the left one, as the loop returns at the
// first hit.
void CameraBackgroundPicker::mouseReleaseEvent(QMouseEvent* event) {
    for (std::size_t i = 0; i < kChoices.size(); ++i) {
        if (optionRect(kChoices[i]).contains(event->position())) {
            choose(int(i));
            return;
        }
    }
}

void CameraBackgroundPicker::keyPressEvent(QKeyEvent* event) {
    const int index = int(std::find(kChoices.begin(), kChoices.end(), _choice) - kChoices.begin());
    switch (event->key()) {
    case Qt::Key_Left:
        choose(index - 1);
        return;
    case Qt::Key_Right:
        choose(index + 1);
        return;
    case Qt::Key_Home:
        choose(0);
        return;
    case Qt::Key_End:
        choose(2);
        return;
    default:
        // The base class ignores keys it has no use for, which lets them travel on to the parent
        // widget.
        QWidget::keyPressEvent(event);
    }
}

void CameraBackgroundPicker::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The amber outline depends on hasFocus(), so gaining the focus needs a repaint, as losing it
    // does below.
    update();
}

void CameraBackgroundPicker::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

// The phase runs from 0 to 1 in 1400 ms and starts over without end, and each step repaints the
// waveform.
MicPermissionBanner::MicPermissionBanner(QString text, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _text(std::move(text)), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    _phase.setStartValue(0.0);
    _phase.setEndValue(1.0);
    _phase.setDuration(1400);
    _phase.setLoopCount(-1);
    connect(&_phase, &QVariantAnimation::valueChanged, this, [this] { update(); });
    _phase.start();
    coverForReader(*this, {.name = [this] { return _text; },
                           .press =
                               [this] {
                                   if (_onTap) {
                                       _onTap();
                                   }
                               }});
}

QSize MicPermissionBanner::sizeHint() const {
    QFont font = colors().body();
    font.setWeight(QFont::Medium);
    const int text = QFontMetrics(font).horizontalAdvance(_text);
    // From left to right: padding 12, waveform 18, gap 8, text, gap 4, chevron 14, padding 12,
    // which is 68 plus the text. paintEvent() repeats these numbers, so a change here has to be
    // made there too.
    return {12 + 18 + 8 + text + 4 + 14 + 12, 8 + std::max(18, QFontMetrics(font).height()) + 8};
}

void MicPermissionBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor onMedia = colors().onMedia();
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(onMedia, 0.14));
    painter.drawRoundedRect(QRectF(rect()), 22, 22);
    // Puts the origin at the waveform's top left corner, centring its height of 14;
    // resetTransform() then returns to widget coordinates for the text and the chevron.
    painter.translate(12, (height() - 14) / 2.0);
    WaveformPainter{_phase.currentValue().toDouble(), onMedia}.paint(painter, {18, 14});
    painter.resetTransform();
    QFont font = colors().body();
    font.setWeight(QFont::Medium);
    painter.setFont(font);
    painter.setPen(onMedia);
    const QRectF text(12 + 18 + 8, 0, width() - (12 + 18 + 8 + 4 + 14 + 12), height());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, _text);
    // The chevron that says the banner leads somewhere.
    const double x = width() - 12 - 14 + 4;
    const double y = height() / 2.0;
    painter.setPen(QPen(onMedia, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF{{x, y - 4}, {x + 4, y}, {x, y + 4}});
}

void MicPermissionBanner::mouseReleaseEvent(QMouseEvent* event) {
    if (rect().contains(event->position().toPoint()) && _onTap) {
        _onTap();
    }
}

CameraCircleButton::CameraCircleButton(Icon icon, QWidget* parent) : QWidget(parent), _icon(icon) {
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    coverForReader(*this, {.name =
                               [this] {
                                   return _icon == Icon::close
                                              ? colors().close()
                                              : colors().controlName(MediaControl::flipCamera);
                               },
                           .press =
                               [this] {
                                   // A press from the reader does not pass through
                                   // mouseReleaseEvent(), so the enabled check is repeated here.
                                   if (isEnabled() && _onTap) {
                                       _onTap();
                                   }
                               }});
}

void CameraCircleButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor onMedia = colors().onMedia();
    if (!isEnabled()) {
        // Set before any drawing, so the disc and the icon both fade when the button is disabled.
        painter.setOpacity(0.5);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(onMedia, 0.15));
    painter.drawEllipse(QRectF(rect()));
    painter.setPen(QPen(onMedia, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const QPointF c = QRectF(rect()).center();
    if (_icon == Icon::close) {
        painter.drawLine(c + QPointF(-7, -7), c + QPointF(7, 7));
        painter.drawLine(c + QPointF(7, -7), c + QPointF(-7, 7));
        return;
    }
    // Two arrows chasing each other round a circle.
    const QRectF ring(c.x() - 8, c.y() - 8, 16, 16);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // arcs cover 30 to 170 and 210 to 350 degrees, leaving two gaps of 40.
    painter.drawArc(ring, 30 * 16, 140 * 16);
    painter.drawArc(ring, 210 * 16, 140 * 16);
    const auto head = [&](double degrees) {
        const double a = degrees * std::numbers::pi / 180;
        // The sine is negated because y grows downwards on screen while the arc angles run
        // counter-clockwise. At 30 degrees the tip is about 6.9 right of the centre and 4 above
        // it, where the first arc begins.
        const QPointF tip = c + QPointF(8 * std::cos(a), -8 * std::sin(a));
        painter.drawLine(tip, tip + QPointF(-4, -1));
        painter.drawLine(tip, tip + QPointF(1, -4));
    };
    head(30);
    head(210);
}

void CameraCircleButton::mouseReleaseEvent(QMouseEvent* event) {
    if (isEnabled() && rect().contains(event->position().toPoint()) && _onTap) {
        _onTap();
    }
}

} // namespace vexo
