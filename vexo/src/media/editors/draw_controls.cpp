#include "vexo/src/media/editors/draw_controls.h"

#include "vexo/src/anim/named_curves.h"
#include "vexo/src/media/media_host.h"
#include "vexo/src/media/reader_node.h"
#include "vexo/src/media/touch.h"

#include <QConicalGradient>
#include <QFile>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace vexo {

namespace {

constexpr int kToolCellWidth = 32;
constexpr double kToolWidth = 28;
constexpr std::chrono::milliseconds kToolResize{190};
constexpr QRgb kEraserToolColor = 0xFFFFB7C5;
constexpr double kFadeStart = 100.0 / 116.0;
constexpr int kSwatchCell = 32;
constexpr double kSwatchDisc = 22;
constexpr int kSwatchRowGap = 4;
constexpr int kButtonSide = 40;
constexpr QRgb kSelectedSegment = 0x33FFFFFF;
constexpr QRgb kSliderTrack = 0x33FFFFFF;
constexpr QRgb kKnobShadow = 0x44000000;
constexpr std::array<QRgb, 7> kRainbow{0xFFFF3B30, 0xFFFFCC00, 0xFF34C759, 0xFF5AC8FA,
                                       0xFF0A84FF, 0xFFAF52DE, 0xFFFF3B30};

const char* toolAsset(BrushType brush) {
    switch (brush) {
    case BrushType::pen:
        return ":/assets/media/draw_tools/tool_pen.svg";
    case BrushType::arrow:
        return ":/assets/media/draw_tools/tool_arrow.svg";
    case BrushType::marker:
        return ":/assets/media/draw_tools/tool_marker.svg";
    case BrushType::neon:
        return ":/assets/media/draw_tools/tool_neon.svg";
    case BrushType::eraser:
        break;
    }
    return ":/assets/media/draw_tools/tool_eraser.svg";
}

// The band's top and height as fractions of the tool's height; the eraser has none.
struct BandPlace {
    double top;
    double height;
};
std::optional<BandPlace> bandOf(BrushType brush) {
    constexpr double kBandHeight = 0.10285714285714286;
    switch (brush) {
    case BrushType::pen:
    case BrushType::arrow:
    case BrushType::marker:
        return BandPlace{0.4, kBandHeight};
    case BrushType::neon:
        return BandPlace{0.26857142857142857, kBandHeight};
    case BrushType::eraser:
        break;
    }
    return std::nullopt;
}

void paintThicknessBand(QPainter& painter, QPointF topLeft, double h, const QColor& colour,
                        double thickness, BandPlace place) {
    const double w = kToolWidth;
    const QRectF bar(topLeft.x() + 0.14 * w, topLeft.y() + h * place.top, 0.72 * w,
                     place.height * h * (thickness * 0.92 + 0.08));
    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    QColor faint = colour;
    faint.setAlphaF(0.45f);
    gradient.setColorAt(0, faint);
    gradient.setColorAt(0.18, colour);
    gradient.setColorAt(0.82, colour);
    gradient.setColorAt(1, faint);
    painter.fillRect(bar, gradient);
}

void paintCircleButton(QPainter& painter, QRectF box, bool check) {
    const QColor onMedia = MediaHost::current().onMedia();
    painter.setPen(QPen(onMedia, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(box.adjusted(0.75, 0.75, -0.75, -0.75));
    // The 18-unit glyph.
    const QRectF glyph(box.center() - QPointF(9, 9), QSizeF(18, 18));
    painter.setPen(QPen(onMedia, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (check) {
        painter.drawPolyline(QPolygonF{glyph.topLeft() + QPointF(3, 9.5),
                                       glyph.topLeft() + QPointF(7.5, 14),
                                       glyph.topLeft() + QPointF(15, 5)});
    } else {
        painter.drawLine(glyph.topLeft() + QPointF(4, 4), glyph.bottomRight() - QPointF(4, 4));
        painter.drawLine(glyph.topRight() + QPointF(-4, 4), glyph.bottomLeft() + QPointF(4, -4));
    }
}

void paintSegment(QPainter& painter, QRectF box, const QString& label, bool selected) {
    const MediaHost& host = MediaHost::current();
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(kSelectedSegment));
        painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), 18, 18);
    }
    QFont font(host.family());
    font.setPixelSize(14);
    font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    QColor colour = host.onMedia();
    if (!selected) {
        colour.setAlphaF(0.5f);
    }
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignCenter, label);
}

} // namespace

PaintedFace::PaintedFace(QSize size, std::function<void(QPainter&, QRectF)> paint, QWidget* parent)
    : QWidget(parent), _paint(std::move(paint)) {
    setFixedSize(size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PaintedFace::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    _paint(painter, QRectF(rect()));
}

QImage drawToolIcon(BrushType brush, const QColor& colour, QSize size, double ratio) {
    QFile file(QString::fromLatin1(toolAsset(brush)));
    QByteArray svg;
    if (file.open(QIODevice::ReadOnly)) {
        svg = file.readAll();
    }
    svg.replace("currentColor", colour.name(QColor::HexRgb).toLatin1());
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QSvgRenderer renderer(svg);
    renderer.render(&painter);
    painter.end();
    image.setDevicePixelRatio(ratio);
    return image;
}

// ---- BrushTypePicker ----

BrushTypePicker::BrushTypePicker(DrawImageLayer& layer, QWidget* parent)
    : QWidget(parent), _layer(layer), _area(*this), _shown(layer.brush()) {
    setFixedHeight(kHeight);
    for (BrushType brush : kBrushTypes) {
        const bool selected = brush == layer.brush();
        auto& height = _heights[static_cast<std::size_t>(brush)];
        height = std::make_unique<AnimationController>(kToolResize, selected ? kHeight : kLowered,
                                                       kLowered, kHeight);
        subscribe(*height, [this] { update(); });
    }
    _tap.onTapDown = [this](QPointF at) {
        _pressed = brushAt(at);
        update();
    };
    _tap.onTapCancel = [this] {
        _pressed.reset();
        update();
    };
    _tap.onTapUp = [this](QPointF at) {
        _pressed.reset();
        if (const auto brush = brushAt(at)) {
            _layer.setBrushType(*brush);
        }
        update();
    };
    _area.add(_tap);
    _unsubscribe = subscribe(layer, [this] { follow(); });
    static constexpr std::array<MediaControl, 5> names{
        MediaControl::brushPen, MediaControl::brushArrow, MediaControl::brushMarker,
        MediaControl::brushNeon, MediaControl::brushEraser};
    for (BrushType brush : kBrushTypes) {
        const auto index = static_cast<std::size_t>(brush);
        _spots[index] = new ReaderSpot(
            {.role = QAccessible::RadioButton,
             .name = [name = names[index]] { return MediaHost::current().controlName(name); },
             .checked = [this, brush] { return _layer.brush() == brush; },
             .press = [this, brush] { _layer.setBrushType(brush); }},
            this);
    }
}

void BrushTypePicker::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (BrushType brush : kBrushTypes) {
        placeSpot(_spots[static_cast<std::size_t>(brush)], cellOf(brush));
    }
}

BrushTypePicker::~BrushTypePicker() {
    _unsubscribe();
    _area.remove(_tap);
}

void BrushTypePicker::follow() {
    if (_layer.brush() != _shown) {
        _shown = _layer.brush();
        for (BrushType brush : kBrushTypes) {
            _heights[static_cast<std::size_t>(brush)]->animateTo(
                brush == _shown ? kHeight : kLowered, kToolResize, Curves::easeOut);
        }
    }
    update();
}

double BrushTypePicker::toolHeight(BrushType brush) const {
    return _heights[static_cast<std::size_t>(brush)]->value();
}

QRectF BrushTypePicker::cellOf(BrushType brush) const {
    // Spread evenly: equal space around each cell.
    const double gap = (width() - 5.0 * kToolCellWidth) / 5.0;
    const double left = gap / 2 + static_cast<int>(brush) * (kToolCellWidth + gap);
    return QRectF(left, 0, kToolCellWidth, kHeight);
}

std::optional<BrushType> BrushTypePicker::brushAt(QPointF at) const {
    for (BrushType brush : kBrushTypes) {
        if (cellOf(brush).contains(at)) {
            return brush;
        }
    }
    return std::nullopt;
}

void BrushTypePicker::paintEvent(QPaintEvent*) {
    const double ratio = devicePixelRatioF();
    QImage row((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    row.fill(Qt::transparent);
    row.setDevicePixelRatio(ratio);
    {
        QPainter painter(&row);
        painter.setRenderHint(QPainter::Antialiasing);
        for (BrushType brush : kBrushTypes) {
            const QColor colour = brush == BrushType::eraser ? QColor::fromRgba(kEraserToolColor)
                                                             : _layer.colorOf(brush);
            const double h = toolHeight(brush);
            const QRectF cell = cellOf(brush);
            const QPointF topLeft(cell.center().x() - kToolWidth / 2, cell.bottom() - h);
            painter.setOpacity(_pressed == brush ? 0.8 : 1.0);
            painter.drawImage(QRectF(topLeft, QSizeF(kToolWidth, h)),
                              drawToolIcon(brush, colour, QSize(28, qCeil(h)), ratio));
            if (const auto band = bandOf(brush)) {
                paintThicknessBand(painter, topLeft, h, colour, _layer.normalizedThickness(),
                                   *band);
            }
        }
        // The tools fade out over their lowest 16 units.
        painter.setOpacity(1);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient mask(0, 0, 0, height());
        mask.setColorAt(0, Qt::black);
        mask.setColorAt(kFadeStart, Qt::black);
        mask.setColorAt(1, Qt::transparent);
        painter.fillRect(rect(), mask);
    }
    QPainter(this).drawImage(QPointF(0, 0), row);
}

// ---- DrawColorRow ----

void paintRainbowSwatch(QPainter& painter, const QRectF& box) {
    const double r = std::min(box.width(), box.height()) / 2;
    // Qt sweeps counter-clockwise: the stops run backwards to sweep clockwise from angle 0.
    QConicalGradient sweep(box.center(), 0);
    for (std::size_t i = 0; i < kRainbow.size(); ++i) {
        const double at = static_cast<double>(i) / static_cast<double>(kRainbow.size() - 1);
        sweep.setColorAt(1 - at, QColor::fromRgba(kRainbow[i]));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(sweep);
    painter.drawEllipse(box.center(), r, r);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(box.center(), r, r);
}

DrawColorRow::DrawColorRow(QColor selected, std::function<void(QColor)> action, QWidget* parent)
    : QWidget(parent), _selected(selected), _action(std::move(action)), _area(*this) {
    setFixedHeight(kHeight);
    _tap.onTapDown = [this](QPointF at) {
        for (std::size_t i = 0; i < kDrawPalette.size(); ++i) {
            if (swatchRect(i).contains(at)) {
                _pressed = i;
            }
        }
        update();
    };
    _tap.onTapCancel = [this] {
        _pressed.reset();
        update();
    };
    _tap.onTapUp = [this](QPointF at) {
        _pressed.reset();
        update();
        if (const auto colour = colourAt(at); colour && _action) {
            _action(*colour);
        }
    };
    _area.add(_tap);
    static constexpr std::array<MediaControl, kDrawPalette.size()> names{
        MediaControl::colourRed,    MediaControl::colourOrange,    MediaControl::colourYellow,
        MediaControl::colourGreen,  MediaControl::colourLightBlue, MediaControl::colourBlue,
        MediaControl::colourPurple, MediaControl::colourWhite};
    for (std::size_t i = 0; i < kDrawPalette.size(); ++i) {
        const QColor colour = QColor::fromRgba(kDrawPalette[i]);
        _spots[i] = new ReaderSpot(
            {.role = QAccessible::RadioButton,
             .name = [name = names[i]] { return MediaHost::current().controlName(name); },
             .checked = [this, colour] { return _selected.rgba() == colour.rgba(); },
             .press =
                 [this, colour] {
                     if (_action) {
                         _action(colour);
                     }
                 }},
            this);
    }
}

void DrawColorRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (std::size_t i = 0; i < _spots.size(); ++i) {
        placeSpot(_spots[i], swatchRect(i));
    }
}

DrawColorRow::~DrawColorRow() {
    _area.remove(_tap);
}

void DrawColorRow::setSelected(const QColor& colour) {
    if (colour != _selected) {
        _selected = colour;
        update();
    }
}

QRectF DrawColorRow::swatchRect(std::size_t index) const {
    const double start = kSwatchCell + kSwatchRowGap;
    const double span = width() - 2.0 * (kSwatchCell + kSwatchRowGap);
    const double gap = (span - 8.0 * kSwatchCell) / 8.0;
    return QRectF(start + gap / 2 + static_cast<double>(index) * (kSwatchCell + gap), 0,
                  kSwatchCell, kSwatchCell);
}

std::optional<QColor> DrawColorRow::colourAt(QPointF at) const {
    for (std::size_t i = 0; i < kDrawPalette.size(); ++i) {
        if (swatchRect(i).contains(at)) {
            return QColor::fromRgba(kDrawPalette[i]);
        }
    }
    return std::nullopt;
}

void DrawColorRow::paintEvent(QPaintEvent*) {
    const QColor onMedia = MediaHost::current().onMedia();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double inset = (kSwatchCell - kSwatchDisc) / 2;
    paintRainbowSwatch(painter, QRectF(inset, inset, kSwatchDisc, kSwatchDisc));
    for (std::size_t i = 0; i < kDrawPalette.size(); ++i) {
        const QRectF cell = swatchRect(i);
        const QColor colour = QColor::fromRgba(kDrawPalette[i]);
        painter.setOpacity(_pressed == i ? 0.5 : 1.0);
        if (colour == _selected) {
            painter.setPen(QPen(onMedia, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(cell.center(), 15, 15);
        }
        QColor border = onMedia;
        border.setAlphaF(0.15f);
        painter.setPen(QPen(border, 1));
        painter.setBrush(colour);
        painter.drawEllipse(cell.center(), kSwatchDisc / 2, kSwatchDisc / 2);
    }
    painter.setOpacity(1);
    // The plus, 22 units, at the right end.
    const QPointF plus(width() - kSwatchCell / 2.0, kSwatchCell / 2.0);
    painter.setPen(QPen(onMedia, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(plus - QPointF(7, 0), plus + QPointF(7, 0));
    painter.drawLine(plus - QPointF(0, 7), plus + QPointF(0, 7));
}

// ---- EditorActionRow ----

EditorActionRow::EditorActionRow(EditorMode mode, QWidget* parent) : QWidget(parent), _mode(mode) {
    setFixedHeight(kButtonSide);
    const QSize button(kButtonSide, kButtonSide);
    _cancel = new Touch(
        new PaintedFace(button, [](QPainter& p, QRectF box) { paintCircleButton(p, box, false); }),
        this);
    _done = new Touch(
        new PaintedFace(button, [](QPainter& p, QRectF box) { paintCircleButton(p, box, true); }),
        this);
    const auto segment = [this](const char* label, EditorMode of) {
        return new Touch(new PaintedFace(QSize(1, kButtonSide),
                                         [this, label, of](QPainter& p, QRectF box) {
                                             paintSegment(p, box, QString::fromLatin1(label),
                                                          _mode == of);
                                         }),
                         this);
    };
    _draw = segment("Draw", EditorMode::draw);
    _text = segment("Text", EditorMode::text);
    for (Touch* touch : {_cancel, _done, _draw, _text}) {
        touch->setPressedOpacity(0.8);
        touch->setPressedDelta(0);
    }
    coverForReader(*_cancel,
                   {.name = [] { return MediaHost::current().controlName(MediaControl::cancel); },
                    .press = [this] { pressTouch(_actions.cancel); }});
    for (const auto& [touch, label, of] : {std::tuple{_draw, "Draw", EditorMode::draw},
                                           std::tuple{_text, "Text", EditorMode::text}}) {
        // In draw mode the Draw segment undoes the newest stroke once there is one, and says so.
        coverForReader(*touch,
                       {.name =
                            [this, label = label, of = of] {
                                return of == EditorMode::draw && _mode == of && _actions.drawSegment
                                           ? MediaHost::current().controlName(MediaControl::undo)
                                           : QString::fromLatin1(label);
                            },
                        .checked =
                            [this, of = of] {
                                return _mode == of &&
                                       !(of == EditorMode::draw && _actions.drawSegment);
                            },
                        .press =
                            [this, of = of] {
                                pressTouch(of == EditorMode::draw ? _actions.drawSegment
                                                                  : _actions.textSegment);
                            },
                        .enabled =
                            [this, of = of] {
                                return bool(of == EditorMode::draw ? _actions.drawSegment
                                                                   : _actions.textSegment);
                            }});
    }
    coverForReader(*_done,
                   {.name = [] { return MediaHost::current().controlName(MediaControl::done); },
                    .press = [this] { pressTouch(_actions.done); }});
}

void EditorActionRow::pressTouch(const std::function<void()>& action) {
    if (action) {
        const auto run = action;
        run();
    }
}

void EditorActionRow::setActions(Actions actions) {
    _actions = actions;
    _cancel->setOnTap(std::move(actions.cancel));
    _done->setOnTap(std::move(actions.done));
    _draw->setOnTap(std::move(actions.drawSegment));
    _text->setOnTap(std::move(actions.textSegment));
}

void EditorActionRow::resizeEvent(QResizeEvent* event) {
    const int w = event->size().width();
    const int gap = 8;
    _cancel->setGeometry(0, 0, kButtonSide, kButtonSide);
    _done->setGeometry(w - kButtonSide, 0, kButtonSide, kButtonSide);
    const int left = kButtonSide + gap;
    const int span = std::max(0, w - 2 * (kButtonSide + gap));
    _draw->setGeometry(left, 0, span / 2, kButtonSide);
    _text->setGeometry(left + span / 2, 0, span - span / 2, kButtonSide);
    for (Touch* segment : {_draw, _text}) {
        segment->child()->setFixedSize(segment->size());
    }
}

void EditorActionRow::paintEvent(QPaintEvent*) {
    // The switch's bar behind its two segments.
    const int gap = 8;
    const QRectF bar(kButtonSide + gap, 0, std::max(0, width() - 2 * (kButtonSide + gap)),
                     kButtonSide);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kChipBackground));
    painter.drawRoundedRect(bar, 20, 20);
}

// ---- BrushSizeSlider ----

BrushSizeSlider::BrushSizeSlider(std::function<void(double)> onChange, QWidget* parent)
    : QWidget(parent), _onChange(std::move(onChange)), _area(*this) {
    setFixedSize(kSize);
    _drag.claimOnDown = true;
    _drag.onDown = [this](QPointF at) { _onChange(valueAt(at.y())); };
    _drag.onUpdate = [this](QPointF, QPointF at) { _onChange(valueAt(at.y())); };
    _area.add(_drag);
}

BrushSizeSlider::~BrushSizeSlider() {
    _area.remove(_drag);
}

double BrushSizeSlider::valueAt(double y) {
    return std::clamp(1 - (y - kTrackInset) / kTrackLength, 0.0, 1.0);
}

void BrushSizeSlider::setValue(double value, const QColor& colour) {
    if (value != _value || colour != _colour) {
        _value = value;
        _colour = colour;
        update();
    }
}

void BrushSizeSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double x = width() / 2.0 - 1;
    const double bottom = height() - kTrackInset;
    painter.setBrush(QColor::fromRgba(kSliderTrack));
    painter.drawRoundedRect(QRectF(x, kTrackInset, 2, kTrackLength), 1, 1);
    const double fill = std::clamp(_value, 0.0, 1.0) * kTrackLength;
    painter.setBrush(_colour);
    painter.drawRoundedRect(QRectF(x, bottom - fill, 2, fill), 1, 1);
    const QPointF knob(width() / 2.0, bottom - fill);
    painter.setBrush(QColor::fromRgba(kKnobShadow));
    painter.drawEllipse(knob + QPointF(0, 1), 7, 7);
    painter.setBrush(MediaHost::current().onMedia());
    painter.drawEllipse(knob, 6, 6);
}

// ---- DrawControls ----

DrawControls::DrawControls(DrawImageLayer& layer, std::function<void()> cancel,
                           std::function<void()> done, std::function<void()> text, QWidget* parent)
    : QWidget(parent)
    , _layer(layer)
    , _cancel(std::move(cancel))
    , _done(std::move(done))
    , _text(std::move(text)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(0);
    _picker = new BrushTypePicker(layer);
    _colors = new DrawColorRow(layer.currentColor(),
                               [this](QColor colour) { _layer.setCurrentColor(colour); });
    _actions = new EditorActionRow(EditorMode::draw);
    column->addWidget(_picker);
    column->addWidget(_colors);
    column->addSpacing(12);
    column->addWidget(_actions);
    _unsubscribe = subscribe(layer, [this] { follow(); });
    follow();
}

DrawControls::~DrawControls() {
    _unsubscribe();
}

void DrawControls::follow() {
    _colors->setSelected(_layer.currentColor());
    EditorActionRow::Actions actions{_cancel, _done, {}, _text};
    if (_layer.hasAppliedEdits()) {
        actions.drawSegment = [this] { _layer.undo(); };
    }
    _actions->setActions(std::move(actions));
}

} // namespace vexo
