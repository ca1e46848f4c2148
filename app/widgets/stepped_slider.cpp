#include "app/widgets/stepped_slider.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_shadows.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/kit_accessibility.h"
#include "app/widgets/shadow_painter.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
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
// value, and stepping one up or down.
class SteppedSliderAccessible final : public KitLeafAccessible, public QAccessibleValueInterface {
public:
    explicit SteppedSliderAccessible(SteppedSlider* slider)
        : KitLeafAccessible(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return KitLeafAccessible::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            return slider()->semanticLabel();
        }
        if (kind == QAccessible::Value) {
            return slider()->currentLabel();
        }
        return KitLeafAccessible::text(kind);
    }

    QVariant currentValue() const override { return slider()->index(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return slider()->count() - 1; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

    QStringList actionNames() const override {
        QStringList names;
        if (slider()->index() < slider()->count() - 1) {
            names << increaseAction();
        }
        if (slider()->index() > 0) {
            names << decreaseAction();
        }
        return names;
    }
    void doAction(const QString& name) override {
        const int key = name == increaseAction()   ? Qt::Key_Right
                        : name == decreaseAction() ? Qt::Key_Left
                                                   : 0;
        if (key != 0) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(slider(), &press);
        }
    }

private:
    SteppedSlider* slider() const { return static_cast<SteppedSlider*>(widget()); }
};

} // namespace

double SteppedSlider::stepX(int step, int count, double width) {
    if (count <= 1) {
        return kStepInset;
    }
    return kStepInset + step * (width - 2 * kStepInset) / (count - 1);
}

int SteppedSlider::seekStep(double x, double width, int count) {
    if (width <= 2 * kStepInset || count <= 1) {
        return 0;
    }
    const double position = (x - kStepInset) / (width - 2 * kStepInset) * (count - 1);
    // Half-way rounds up, as std::round does for positives; clamped by `select`.
    return static_cast<int>(std::floor(position + 0.5));
}

SteppedSlider::SteppedSlider(Settings settings, QWidget* parent)
    : QWidget(parent), _settings(std::move(settings)), _step(_settings.index) {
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
    _languageLifetime.addDispose(vexo::subscribe(currentLanguage(), [this] {
        setAccessibleName(semanticLabel());
        updateGeometry();
        update();
    }));
}

SteppedSlider::~SteppedSlider() {
    _languageLifetime.dispose();
}

void SteppedSlider::setIndex(int index) {
    _step = index;
    if (_settings.index == index) {
        return;
    }
    _settings.index = index;
    update();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, index);
        QAccessible::updateAccessibility(&event);
    }
}

QString SteppedSlider::currentLabel() const {
    return _settings.labelOf ? _settings.labelOf(_settings.index)
                             : QString::number(_settings.index);
}

QString SteppedSlider::semanticLabel() const {
    return _settings.semanticLabel.in(l10n());
}

double SteppedSlider::labelColumnWidth() const {
    double widest = 0;
    for (int step = 0; step < _settings.count; ++step) {
        const QString label = _settings.labelOf ? _settings.labelOf(step) : QString::number(step);
        widest = std::max(widest, TextBlock(label, sliderValueStyle()).maxIntrinsicWidth());
    }
    return std::ceil(widest);
}

double SteppedSlider::trackHeight() const {
    return layout::kMinTapTargetSide;
}

QRectF SteppedSlider::trackRect() const {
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
    paintShadows(painter, StadiumBorder{}, thumbBox, shadows::floating());
    painter.setBrush(palette.onBrand);
    painter.setPen(QPen(palette.border, 0.5));
    painter.drawEllipse(thumbBox);
    if (showsFocusRing()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(active, kSliderRingWidth));
        const double ring = (kFocusRingDiameter - kSliderRingWidth) / 2;
        painter.drawEllipse(thumb, ring, ring);
    }
}

void SteppedSlider::paintNotchLabels(QPainter& painter, const QRectF& track) const {
    const QColor muted = designColors().palette().textMuted;
    const double top = track.bottom() + kRowGap;
    for (int step = 0; step < _settings.count; ++step) {
        TextBlock label(_settings.labelOf ? _settings.labelOf(step) : QString::number(step),
                        designText().footnote);
        label.setWrap(false);
        const double width = std::ceil(label.maxIntrinsicWidth());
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
    const double valueLeft = track.right() + kLabelGap;
    const double lineHeight = value.lineHeight();
    value.paint(
        painter,
        QRectF(valueLeft, track.center().y() - lineHeight / 2, width() - valueLeft, lineHeight),
        designColors().palette().textPrimary);
}

void SteppedSlider::select(int step) {
    const int clamped = std::clamp(step, 0, std::max(0, _settings.count - 1));
    if (clamped == _step) {
        return;
    }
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
    _dragging = false;
    _pressX = event->position().x();
    _keyboardFocus = false;
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void SteppedSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const double x = event->position().x();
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
    select(_step + delta);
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
