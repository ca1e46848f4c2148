/*
 * Lays out and paints the row of cancel, Draw, Text and done, and routes taps and screen reader
 * presses to the current set of actions. The constructor builds the four touch parts with painters
 * that read the mode at paint time; setActions then supplies what they do, and resizeEvent gives
 * them their places. Touches hold their own callbacks, while the reader closures look into the
 * stored actions when called, so both have to be set together.
 */
#include "vexo/src/media/editors/editor_action_row.h"

#include "vexo/src/media/editors/painted_face.h"
#include "vexo/src/media/media_host.h"
#include "vexo/src/media/reader_node.h"
#include "vexo/src/media/touch.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>

namespace vexo {
namespace {

constexpr int kButtonSide = 40;
constexpr QRgb kSelectedSegment = 0x33FFFFFF;

void paintCircleButton(QPainter& painter, QRectF box, bool check) {
    const QColor onMedia = MediaHost::current().onMedia();
    painter.setPen(QPen(onMedia, 1.5));
    painter.setBrush(Qt::NoBrush);
    // The inset is half of the 1.5 pen, which keeps the stroke inside the box: a 40 wide box gets
    // a 38.5 wide ellipse whose outer edge is 40 across.
    painter.drawEllipse(box.adjusted(0.75, 0.75, -0.75, -0.75));
    // The 18-unit glyph.
    const QRectF glyph(box.center() - QPointF(9, 9), QSizeF(18, 18));
    painter.setPen(QPen(onMedia, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (check) {
        painter.drawPolyline(QPolygonF{glyph.topLeft() + QPointF(3, 9.5),
                                       glyph.topLeft() + QPointF(7.5, 14),
                                       glyph.topLeft() + QPointF(15, 5)});
    } else {
        // The cross runs from 4 to 14 on both axes of the glyph.
        painter.drawLine(glyph.topLeft() + QPointF(4, 4), glyph.bottomRight() - QPointF(4, 4));
        painter.drawLine(glyph.topRight() + QPointF(-4, 4), glyph.bottomLeft() + QPointF(4, -4));
    }
}

void paintSegment(QPainter& painter, QRectF box, const QString& label, bool selected) {
    const MediaHost& host = MediaHost::current();
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(kSelectedSegment));
        // In a 40 high box the inset leaves 36, so a radius of 18 rounds the ends fully.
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

EditorActionRow::EditorActionRow(EditorMode mode, QWidget* parent) : QWidget(parent), _mode(mode) {
    setFixedHeight(kButtonSide);
    const QSize button(kButtonSide, kButtonSide);
    _cancel = new Touch(
        new PaintedFace(button, [](QPainter& p, QRectF box) { paintCircleButton(p, box, false); }),
        this);
    _done = new Touch(
        new PaintedFace(button, [](QPainter& p, QRectF box) { paintCircleButton(p, box, true); }),
        this);
    // The width of 1 is provisional, since the real one is known only in resizeEvent. The painter
    // compares the mode at each paint, so the highlight follows the field and not the value at
    // construction.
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
                                // With the mode at draw and a draw action set, the reader hears
                                // the undo name; with no draw action, or in text mode, it hears
                                // the plain label.
                                return of == EditorMode::draw && _mode == of && _actions.drawSegment
                                           ? MediaHost::current().controlName(MediaControl::undo)
                                           : QString::fromLatin1(label);
                            },
                        .checked =
                            [this, of = of] {
                                // A segment acting as undo is a command and not a chosen option,
                                // so it is not reported as checked. Draw mode without a draw
                                // action reports Draw as checked, and text mode reports Text.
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
                                // A segment with no action is disabled for the reader, matching
                                // its lack of response to taps.
                                return bool(of == EditorMode::draw ? _actions.drawSegment
                                                                   : _actions.textSegment);
                            }});
    }
    coverForReader(*_done,
                   {.name = [] { return MediaHost::current().controlName(MediaControl::done); },
                    .press = [this] { pressTouch(_actions.done); }});
}

// An empty action is ignored, because calling an empty std::function would throw.
void EditorActionRow::pressTouch(const std::function<void()>& action) {
    if (action) {
        const auto run = action;
        run();
    }
}

void EditorActionRow::setActions(Actions actions) {
    // The copy has to come before the moves below, which take the callbacks out of the parameter;
    // storing it afterwards could leave the reader presses with nothing to run.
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
    // The space between the round buttons and their gaps, never negative. A width of 301 leaves
    // 301 - 96 = 205; Draw takes 102 and Text the remaining 103, so an odd pixel leaves no seam.
    const int span = std::max(0, w - 2 * (kButtonSide + gap));
    _draw->setGeometry(left, 0, span / 2, kButtonSide);
    _text->setGeometry(left + span / 2, 0, span - span / 2, kButtonSide);
    for (Touch* segment : {_draw, _text}) {
        // The faces were built 1 wide, so they have to take the segment's size here for the label
        // and highlight to fill it.
        segment->child()->setFixedSize(segment->size());
    }
}

void EditorActionRow::paintEvent(QPaintEvent*) {
    // The switch's bar behind its two segments.
    const int gap = 8;
    // Uses the same gap and span as resizeEvent; change both together, or the bar no longer lines
    // up with the segments. Being the parent's painting, it lies beneath them.
    const QRectF bar(kButtonSide + gap, 0, std::max(0, width() - 2 * (kButtonSide + gap)),
                     kButtonSide);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kChipBackground));
    painter.drawRoundedRect(bar, 20, 20);
}

} // namespace vexo
