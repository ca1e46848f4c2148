/*
 * Lets the user pick one of a fixed number of steps by mouse, keyboard or assistive technology.
 * Two positions are kept apart: _settings.index is the step shown, and _step is the step last
 * asked for. Input ends in select(), which clamps the step, records it in _step and reports it
 * through onChanged; the thumb moves when the owner answers with setIndex(). Painting and seeking
 * share trackRect() and the step geometry, where seekStep() is the inverse of stepX(), so a change
 * to one needs the same change in the other.
 */
#include "app/widgets/stepped_slider.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_shadows.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/kit_accessibility.h"
#include "app/widgets/shadow_painter.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

constexpr double kSliderBarHeight = 4;
constexpr double kSliderBarInset = 12;
constexpr double kSliderDotRadius = 4;
constexpr double kSliderRingWidth = 2;

TextStyle sliderValueStyle() {
    return DesignText::tabular(designText().bodyStrong);
}

bool isSliderArrow(int key) {
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

// What assistive technology reads of the slider: its label, the current step's label as the
// value, and stepping one up or down. Readers take a value as a number: a step whose label is
// one (a text size) reads as it, any other as its position.
class SteppedSliderAccessible final : public KitSliderAccessible {
public:
    explicit SteppedSliderAccessible(SteppedSlider* slider) : KitSliderAccessible(slider) {}

    QVariant currentValue() const override { return slider()->valueOf(slider()->index()); }
    // A reader that sets a value gets the step nearest to it.
    void setCurrentValue(const QVariant& value) override {
        // The strict comparison below lets the lower step win a tie: with values 12, 14 and 16, a
        // wanted 15 selects 14. A value that is not a number converts to 0.
        const double wanted = value.toDouble();
        int nearest = 0;
        for (int step = 1; step < slider()->count(); ++step) {
            if (std::abs(slider()->valueOf(step) - wanted) <
                std::abs(slider()->valueOf(nearest) - wanted)) {
                nearest = step;
            }
        }
        slider()->select(nearest);
    }
    // Taking the last step as the maximum and the first as the minimum relies on numeric labels
    // that rise from step to step.
    QVariant maximumValue() const override { return slider()->valueOf(slider()->count() - 1); }
    QVariant minimumValue() const override { return slider()->valueOf(0); }
    QVariant minimumStepSize() const override {
        // Stays 1 for a single step, which has no gap to measure. Values 12, 14 and 18 give 2.
        double smallest = 1;
        for (int step = 1; step < slider()->count(); ++step) {
            const double gap = std::abs(slider()->valueOf(step) - slider()->valueOf(step - 1));
            smallest = step == 1 ? gap : std::min(smallest, gap);
        }
        return smallest;
    }

protected:
    QString sliderName() const override { return slider()->semanticLabel(); }
    QString valueText() const override { return slider()->currentLabel(); }
    bool canStep(bool up) const override {
        return up ? slider()->index() < slider()->count() - 1 : slider()->index() > 0;
    }
    // Counts from the step shown, while the arrow keys count from the step last asked for.
    void step(bool up) override { slider()->select(slider()->index() + (up ? 1 : -1)); }

private:
    // The cast holds because the constructor accepts nothing but a SteppedSlider.
    SteppedSlider* slider() const { return static_cast<SteppedSlider*>(widget()); }
};

} // namespace

// Spreads the steps evenly between the two insets: with 4 steps and 300 between the insets, step 2
// stands 200 right of the left inset. A single step has no interval to divide by and sits at the
// inset.
double SteppedSlider::stepX(int step, int count, double width) {
    if (count <= 1) {
        return kStepInset;
    }
    return kStepInset + step * (width - 2 * kStepInset) / (count - 1);
}

int SteppedSlider::seekStep(double x, double width, int count) {
    // Without room between the insets, or with fewer than two steps, the division below would have
    // no meaning.
    if (width <= 2 * kStepInset || count <= 1) {
        return 0;
    }
    // With 4 steps over 300, a point 150 past the inset gives 1.5 and so step 2. Points outside
    // the insets can give a negative step or one past the end.
    const double position = (x - kStepInset) / (width - 2 * kStepInset) * (count - 1);
    // Half-way rounds up, as std::round does for positives; clamped by `select`.
    return static_cast<int>(std::floor(position + 0.5));
}

// _step reads the member and not the moved-from parameter, so _settings must be declared before
// _step.
SteppedSlider::SteppedSlider(Settings settings, QWidget* parent)
    : QWidget(parent), _settings(std::move(settings)), _step(_settings.index) {
    // A static initialiser runs once, so the accessibility factory is registered with the first
    // slider and serves the later ones too.
    static const bool installed = [] {
        registerAccessible(SteppedSlider::staticMetaObject, [](QWidget* widget) {
            return new SteppedSliderAccessible(static_cast<SteppedSlider*>(widget));
        });
        return true;
    }();
    (void)installed;
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(semanticLabel());
    // Translated labels may differ in width, which changes the value column and the size hints, so
    // a repaint alone is not enough.
    _languageLifetime.addDispose(vexo::subscribe(currentLanguage(), [this] {
        setAccessibleName(semanticLabel());
        updateGeometry();
        update();
    }));
}

SteppedSlider::~SteppedSlider() {
    // The subscription's callback captures this, so it is ended before the members it uses are
    // destroyed.
    _languageLifetime.dispose();
}

void SteppedSlider::setIndex(int index) {
    // Set even when the shown index stays the same, so that an owner can refuse a change. If 1 is
    // shown and 2 was asked for, setIndex(1) takes _step back to 1, and 2 can be asked for again.
    _step = index;
    if (_settings.index == index) {
        return;
    }
    _settings.index = index;
    update();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, valueOf(index));
        QAccessible::updateAccessibility(&event);
    }
}

QString SteppedSlider::labelOf(int step) const {
    return _settings.labelOf ? _settings.labelOf(step) : QString::number(step);
}

QString SteppedSlider::currentLabel() const {
    return labelOf(_settings.index);
}

// Uses the labels as numbers only if all of them parse, so that one slider does not mix two
// scales. With "12", "14" and "Auto", step 1 has the value 1, not 14. A step out of range also
// returns its position.
double SteppedSlider::valueOf(int step) const {
    for (int each = 0; each < _settings.count; ++each) {
        bool number = false;
        labelOf(each).toDouble(&number);
        if (!number) {
            return step;
        }
    }
    return step >= 0 && step < _settings.count ? labelOf(step).toDouble() : step;
}

QString SteppedSlider::semanticLabel() const {
    return _settings.semanticLabel.in(l10n());
}

// Measures the widest label rather than the current one, so the track keeps its width while the
// value changes.
double SteppedSlider::labelColumnWidth() const {
    double widest = 0;
    for (int step = 0; step < _settings.count; ++step) {
        const QString label = labelOf(step);
        widest = std::max(widest, TextBlock(label, sliderValueStyle()).maxIntrinsicWidth());
    }
    return std::ceil(widest);
}

double SteppedSlider::trackHeight() const {
    return layout::kMinTapTargetSide;
}

QRectF SteppedSlider::trackRect() const {
    // A widget narrower than the gap and value column gets a track of zero width, not a negative
    // one.
    const double width = std::max(0.0, this->width() - kLabelGap - labelColumnWidth());
    return {0, 0, width, trackHeight()};
}

QPointF SteppedSlider::thumbCentre() const {
    const QRectF track = trackRect();
    return {stepX(_settings.index, _settings.count, track.width()), track.center().y()};
}

bool SteppedSlider::showsFocusRing() const {
    return hasFocus() && _keyboardFocus;
}

QSize SteppedSlider::sizeHint() const {
    const double labels = designText().footnote.lineHeight();
    // The 240 is the width wanted for the track; the gap and value column come on top.
    return {int(std::ceil(240 + kLabelGap + labelColumnWidth())),
            int(std::ceil(trackHeight() + kRowGap + labels))};
}

QSize SteppedSlider::minimumSizeHint() const {
    const QSize hint = sizeHint();
    return {int(std::ceil(4 * kStepInset + kLabelGap + labelColumnWidth())), hint.height()};
}

void SteppedSlider::paintTrack(QPainter& painter, const QRectF& track) const {
    const Palette& palette = designColors().palette();
    // Visible on the surface card in both looks.
    const QColor inactive = withAlpha(palette.textMuted, 0.35);
    const QColor active = palette.brand;
    const double w = track.width();
    const double centreY = track.center().y();
    const int count = _settings.count;
    const int index = _settings.index;
    painter.setPen(Qt::NoPen);
    const QRectF bar(kSliderBarInset, centreY - kSliderBarHeight / 2,
                     std::max(0.0, w - 2 * kSliderBarInset), kSliderBarHeight);
    painter.setBrush(inactive);
    painter.drawRoundedRect(bar, kSliderBarHeight / 2, kSliderBarHeight / 2);
    QRectF filled = bar;
    // Reaches 2 past the step's centre, under the dot and the thumb. The lower bound keeps the
    // filled part from getting a negative width.
    filled.setRight(std::max(bar.left(), stepX(index, count, w) + 2));
    painter.setBrush(active);
    painter.drawRoundedRect(filled, kSliderBarHeight / 2, kSliderBarHeight / 2);
    for (int step = 0; step < count; ++step) {
        painter.setBrush(step <= index ? active : inactive);
        painter.drawEllipse(QPointF(stepX(step, count, w), centreY), kSliderDotRadius,
                            kSliderDotRadius);
    }
    const QPointF thumb(stepX(index, count, w), centreY);
    const QRectF thumbBox(thumb.x() - kThumbDiameter / 2, thumb.y() - kThumbDiameter / 2,
                          kThumbDiameter, kThumbDiameter);
    // Drawn before the thumb, whose body then covers the middle of the shadow.
    paintShadows(painter, StadiumBorder{}, thumbBox, shadows::floating());
    painter.setBrush(palette.onBrand);
    painter.setPen(QPen(palette.border, 0.5));
    painter.drawEllipse(thumbBox);
    if (showsFocusRing()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(active, kSliderRingWidth));
        // A pen straddles its path, so half its width is taken off the radius. With a diameter of
        // 40 and a pen of 2, the radius is 19 and the outer edge lands on 20.
        const double ring = (kFocusRingDiameter - kSliderRingWidth) / 2;
        painter.drawEllipse(thumb, ring, ring);
    }
}

void SteppedSlider::paintNotchLabels(QPainter& painter, const QRectF& track) const {
    const QColor muted = designColors().palette().textMuted;
    const double top = track.bottom() + kRowGap;
    for (int step = 0; step < _settings.count; ++step) {
        TextBlock label(labelOf(step), designText().footnote);
        label.setWrap(false);
        const double width = std::ceil(label.maxIntrinsicWidth());
        // The same stepX() as for the dots keeps each label centred under its own.
        const double centre = stepX(step, _settings.count, track.width());
        label.paint(painter, QRectF(centre - width / 2, top, width, label.lineHeight()), muted);
    }
}

void SteppedSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = trackRect();
    paintTrack(painter, track);
    paintNotchLabels(painter, track);
    TextBlock value(currentLabel(), sliderValueStyle());
    value.setWrap(false);
    value.setAlignment(Qt::AlignRight);
    // The value fills the column from the gap to the widget's right edge, right-aligned and
    // centred on the track's height rather than the widget's.
    const double valueLeft = track.right() + kLabelGap;
    const double lineHeight = value.lineHeight();
    value.paint(
        painter,
        QRectF(valueLeft, track.center().y() - lineHeight / 2, width() - valueLeft, lineHeight),
        designColors().palette().textPrimary);
}

void SteppedSlider::select(int step) {
    // The inner max keeps the upper bound at 0 for an empty slider, since std::clamp requires
    // bounds in order.
    const int clamped = std::clamp(step, 0, std::max(0, _settings.count - 1));
    // Stops repeats: a drag that stays within one step reports it once.
    if (clamped == _step) {
        return;
    }
    // Recorded before the callback, because onChanged may call setIndex() at once, and its answer
    // must be the one that remains.
    _step = clamped;
    if (_settings.onChanged) {
        _settings.onChanged(clamped);
    }
}

void SteppedSlider::seek(double x) {
    select(seekStep(x, trackRect().width(), _settings.count));
}

void SteppedSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !trackRect().contains(event->position())) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press seeks nothing yet; the move or release that follows decides whether it was a drag or
    // a click.
    _dragging = false;
    _pressX = event->position().x();
    // Cleared here as well, because a slider that already has the focus gets no focusInEvent from
    // setFocus.
    _keyboardFocus = false;
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void SteppedSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const double x = event->position().x();
    // Less than 1 pixel of horizontal travel still counts as a click, which seeks on release.
    if (!_dragging && std::abs(x - _pressX) >= 1) {
        _dragging = true; // the start of a horizontal drag seeks from where it began
        seek(_pressX);
    }
    if (_dragging) {
        seek(x);
    }
    event->accept();
}

void SteppedSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (!_dragging) {
        seek(event->position().x());
    }
    _dragging = false;
    event->accept();
}

void SteppedSlider::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (!isSliderArrow(key)) {
        QWidget::keyPressEvent(event);
        return;
    }
    _keyboardFocus = true;
    const int delta = key == Qt::Key_Left || key == Qt::Key_Down ? -1 : 1;
    // Starts from _step, so quick presses add up before the owner answers: from 2, two presses to
    // the right ask for 3 and then 4.
    select(_step + delta);
    // The focus ring may have to appear even when the step is at its end and nothing changes.
    update();
    event->accept();
}

void SteppedSlider::keyReleaseEvent(QKeyEvent* event) {
    if (isSliderArrow(event->key())) {
        event->accept(); // handled, changes nothing
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void SteppedSlider::focusInEvent(QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    // Focus gained by Tab, Shift+Tab or a shortcut shows the ring; a click or a return to the
    // window does not, until an arrow key is pressed.
    _keyboardFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                     reason == Qt::ShortcutFocusReason;
    update();
    QWidget::focusInEvent(event);
}

void SteppedSlider::focusOutEvent(QFocusEvent* event) {
    _keyboardFocus = false;
    update();
    QWidget::focusOutEvent(event);
}

} // namespace tovik
