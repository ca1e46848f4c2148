/*
 * Draws three command glyphs and lays them out as a row of touch targets. The bar wraps each
 * MediaGlyphView in a Touch and keeps the Touch in an array indexed by the enum value; command()
 * and glyph() look things up there. Whether a callback was given decides both the glyph's strength
 * and whether a tap does anything, and it is settled at construction.
 */
#include "vexo/src/media/media_commands_bar.h"

#include "vexo/src/media/design.h"
#include "vexo/src/media/touch.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace vexo {

MediaGlyphView::MediaGlyphView(MediaGlyph glyph, bool enabled, QWidget* parent)
    : QWidget(parent), _glyph(glyph), _enabled(enabled) {
    setFixedSize(kSide, kSide);
    // Presses pass through the glyph to the Touch around it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MediaGlyphView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(glyphOpacity());
    painter.setPen(QPen(colors().onMedia(), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // Coordinates are pixels in the 24 by 24 box. Each moveTo starts a separate stroke of the same
    // path.
    QPainterPath path;
    switch (_glyph) {
    case MediaGlyph::crop:
        path.moveTo(6, 2);
        path.lineTo(6, 18);
        path.lineTo(22, 18);
        path.moveTo(2, 6);
        path.lineTo(18, 6);
        path.lineTo(18, 22);
        break;
    case MediaGlyph::draw:
        path.moveTo(3, 18);
        path.cubicTo(6, 8, 10, 22, 13, 12);
        path.cubicTo(15, 5, 19, 5, 21, 9);
        path.moveTo(14, 21);
        path.lineTo(21, 21);
        break;
    case MediaGlyph::plusMinus:
        // A plus centred on (7.5, 7.5), a minus at lower right and a slash between them.
        path.moveTo(4, 7.5);
        path.lineTo(11, 7.5);
        path.moveTo(7.5, 4);
        path.lineTo(7.5, 11);
        path.moveTo(13, 16.5);
        path.lineTo(20, 16.5);
        path.moveTo(19, 4);
        path.lineTo(5, 20);
        break;
    }
    painter.drawPath(path);
}

MediaCommandsBar::MediaCommandsBar(std::function<void()> onCrop, std::function<void()> onDraw,
                                   std::function<void()> onPlusMinus, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(0);
    const std::pair<MediaGlyph, std::function<void()>> commands[] = {
        {MediaGlyph::crop, std::move(onCrop)},
        {MediaGlyph::draw, std::move(onDraw)},
        {MediaGlyph::plusMinus, std::move(onPlusMinus)},
    };
    // Five children spread evenly, the outer two empty: twice the gap at either end.
    row->addStretch(2);
    for (auto& [glyph, action] : commands) {
        // The glyph learns here whether an action exists, before the action is handed on below.
        auto* view = new MediaGlyphView(glyph, static_cast<bool>(action));
        auto* touch = new Touch(view, this);
        touch->setPadding(QMargins(12, 12, 12, 12));
        touch->setPressedOpacity(0.5);
        touch->setPressedDelta(0);
        touch->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        if (action) {
            touch->setOnTap(std::move(action));
        }
        // Index 0 is crop, 1 draw, 2 plusMinus; another enumerator needs a longer array.
        _commands[static_cast<int>(glyph)] = touch;
        row->addWidget(touch);
        // The stretches are 2, 1, 1, 2, so 60 spare pixels split into 20, 10, 10, 20. This relies
        // on plusMinus being last in the list.
        row->addStretch(glyph == MediaGlyph::plusMinus ? 2 : 1);
    }
}

Touch& MediaCommandsBar::command(MediaGlyph glyph) const {
    return *_commands[static_cast<int>(glyph)];
}

MediaGlyphView& MediaCommandsBar::glyph(MediaGlyph glyph) const {
    // The cast holds as long as each Touch keeps the child it was built with.
    return static_cast<MediaGlyphView&>(*command(glyph).child());
}

} // namespace vexo
