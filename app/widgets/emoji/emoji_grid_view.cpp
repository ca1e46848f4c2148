/*
 * Lays out, paints and hit-tests a scrolling grid of glyph groups. One child widget holds the
 * cells, and its place() turns the view's groups and a width into vertical offsets; sizing,
 * painting, hit testing and lookup by key work from those offsets, so a click lands on the cell
 * that was painted. The offsets are not stored but computed again on each call. setGroups()
 * replaces the groups, then asks for a new layout and a repaint. Pointer phases arrive through the
 * scroll view, are sorted into clicks and drags, and a clicked glyph is reported through onGlyph.
 */
#include "app/widgets/emoji/emoji_grid_view.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/models/emoji/emoji_grid_layout.h"
#include "vexo/src/anim/drag_gesture.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

// The emoji face alone: the text faces would draw some glyphs (digits of keycaps, symbols) in
// black and white.
QFont emojiCellFont(double pixelSize) {
    QFont font;
    font.setFamilies(designText().fonts().emojiFamilies);
    // QFont rejects a pixel size of zero or less, so a tiny cell still asks for 1. A cell of 40
    // gives 0.72 * 40 = 28.8, which rounds to 29.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    return font;
}

} // namespace

// The grid's cells: group headers, rows of glyphs and spacers, painted for the rows in view.
class EmojiGridView::Content final : public QWidget {
public:
    explicit Content(EmojiGridView& view) : QWidget(&view), _view(view) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setAttribute(Qt::WA_TransparentForMouseEvents); // the view takes every pointer
    }

    // Vertical extent of one group in content coordinates. One group's bottom is the next one's
    // top, so the groups follow each other without holes.
    struct Placed {
        double top = 0;     // the header's top
        double gridTop = 0; // the first row's top
        double bottom = 0;  // after the spacer
    };

    bool hasHeightForWidth() const override { return true; }
    // The last group's bottom, spacer included, rounded up so that a fraction of a pixel is not
    // cut off.
    int heightForWidth(int width) const override {
        const auto placed = place(width);
        return placed.empty() ? 0 : int(std::ceil(placed.back().bottom));
    }

    // Stacks the groups from y = 0 downwards, with one entry per group in the order of _groups;
    // callers index both lists with the same number. A titled first group whose rows take 100 has
    // gridTop 24 and bottom 24 + 100 + 18 = 142; a plain group after it has top 142 and gridTop
    // 150.
    std::vector<Placed> place(double width) const {
        const EmojiGridLayout layout = EmojiGridLayout::of(width);
        std::vector<Placed> placed;
        double y = 0;
        for (const EmojiGridGroup& group : _view._groups) {
            Placed p;
            p.top = y;
            p.gridTop = y + (group.titled ? kTitledHeader : kPlainHeader);
            p.bottom = p.gridTop + layout.gridHeight(int(group.glyphs.size())) + kGroupSpacer;
            y = p.bottom;
            placed.push_back(p);
        }
        return placed;
    }

    // Cells fill row by row: with 8 columns, index 19 falls in row 2, column 3. The index is not
    // checked against the group's size, so callers have to do that.
    QRectF cellRect(const EmojiGridLayout& layout, const Placed& placed, int index) const {
        const int row = index / layout.columns;
        const int column = index % layout.columns;
        return QRectF(layout.sidePadding + column * (layout.cell + layout.columnGap),
                      placed.gridTop + row * (layout.cell + layout.rowGap), layout.cell,
                      layout.cell);
    }

    void forgetGlyphImages() { _glyphImages.clear(); }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        const EmojiGridLayout layout = EmojiGridLayout::of(width());
        const auto placed = place(width());
        const QRectF visible = event->rect();
        for (size_t g = 0; g < placed.size(); ++g) {
            const EmojiGridGroup& group = _view._groups[g];
            if (placed[g].bottom < visible.top() || placed[g].top > visible.bottom()) {
                continue;
            }
            if (group.titled) {
                painter.setFont(designText().caption.font());
                painter.setPen(designColors().palette().textSecondary);
                painter.drawText(QRectF(layout.sidePadding, placed[g].top,
                                        width() - 2 * layout.sidePadding, kTitledHeader),
                                 Qt::AlignLeft | Qt::AlignVCenter, l10n().frequentlyUsedEmoji());
            }
            const double rowStep = layout.cell + layout.rowGap;
            // Rows count from the group's first one. The clamp is for a group whose first row
            // starts below the top of the exposed area, where the quotient is negative.
            const int firstRow =
                std::max(0, int(std::floor((visible.top() - placed[g].gridTop) / rowStep)));
            // floor() matters here: when only the header is exposed the quotient can be just below
            // zero, say -0.2. It becomes -1 and the loop runs zero times, where a plain cast would
            // give row 0.
            const int lastRow = int(std::floor((visible.bottom() - placed[g].gridTop) / rowStep));
            const int count = int(group.glyphs.size());
            for (int row = firstRow; row <= lastRow; ++row) {
                for (int column = 0; column < layout.columns; ++column) {
                    const int index = row * layout.columns + column;
                    // The last row may be short, and the exposed area may reach past it into the
                    // spacer or the next group.
                    if (index >= count) {
                        break;
                    }
                    const QRectF cell = cellRect(layout, placed[g], index);
                    painter.drawPixmap(cell.topLeft(),
                                       glyphImage(group.glyphs[index], layout.cell));
                }
            }
        }
    }

private:
    // A glyph drawn once per cell size; colour bitmaps are costly to scale on every paint.
    const QPixmap& glyphImage(const QString& glyph, double side) {
        const double ratio = devicePixelRatioF();
        // The images fit one cell size and one pixel ratio, so a change of either empties the
        // cache. The returned reference points into the hash and is good only until the next call,
        // which may clear or insert.
        if (side != _imageSide || ratio != _imageRatio) {
            _glyphImages.clear();
            _imageSide = side;
            _imageRatio = ratio;
        }
        auto found = _glyphImages.find(glyph);
        if (found != _glyphImages.end()) {
            return found.value();
        }
        // Allocated in device pixels but drawn in logical ones: a cell of 40 at ratio 1.5 gets 60
        // by 60 pixels, while the text is still centred in a 40 by 40 rectangle.
        QPixmap image(QSize(int(std::ceil(side * ratio)), int(std::ceil(side * ratio))));
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setFont(emojiCellFont(kGlyphScale * side));
        painter.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, glyph);
        // Painting ends before the pixmap goes into the hash, since copying a QPixmap with an
        // active painter makes a deep copy.
        painter.end();
        return _glyphImages.insert(glyph, image).value();
    }

    EmojiGridView& _view;
    QHash<QString, QPixmap> _glyphImages;
    double _imageSide = 0;
    double _imageRatio = 0;
};

EmojiGridView::EmojiGridView(XScroll& scroll, QWidget* parent) : vexo::ScrollView(parent, &scroll) {
    setObjectName(QStringLiteral("emoji-grid"));
    _cells = new Content(*this);
    setContent(_cells);
    // The listener outlives this constructor, so the press position lives on the heap, shared
    // between its calls. An empty value means that no click is pending.
    auto pressedAt = std::make_shared<std::optional<QPointF>>();
    listenToPointer([this, pressedAt](PointerPhase phase, QPointF global) {
        switch (phase) {
        case PointerPhase::down:
            *pressedAt = global;
            break;
        case PointerPhase::move:
            // The distance adds both axes, so 3 across and 4 down count as 7. Past the slop the
            // press is forgotten, and moving back to the start does not make it a click again.
            if (*pressedAt && (global - **pressedAt).manhattanLength() > vexo::DragGesture::kSlop) {
                pressedAt->reset(); // a drag, not a click
            }
            break;
        case PointerPhase::up:
            if (*pressedAt && onGlyph) {
                // The release point picks the glyph, not the press point; over a gap or a header
                // nothing is reported.
                if (auto glyph = glyphAt(mapFromGlobal(global))) {
                    onGlyph(*glyph);
                }
            }
            pressedAt->reset();
            break;
        case PointerPhase::cancel:
            pressedAt->reset();
            break;
        }
    });
}

void EmojiGridView::setGroups(std::vector<EmojiGridGroup> groups) {
    _groups = std::move(groups);
    // The content's height follows from _groups, so the layout comes after the replacement. The
    // explicit update covers new groups of the same height, which leave the geometry as it was.
    relayout();
    _cells->update();
}

// The offset is in content coordinates and does not depend on the scroll position. With equal keys
// the first group wins. The view's own width goes into place(), here and in the two methods below,
// so it has to match the width the cells are painted at.
std::optional<double> EmojiGridView::groupTop(const QString& groupKey) const {
    const auto placed = _cells->place(width());
    for (size_t g = 0; g < _groups.size(); ++g) {
        if (_groups[g].key == groupKey) {
            return placed[g].top;
        }
    }
    return std::nullopt;
}

std::optional<QRectF> EmojiGridView::cellRect(const QString& groupKey, int index) const {
    const EmojiGridLayout layout = EmojiGridLayout::of(width());
    const auto placed = _cells->place(width());
    for (size_t g = 0; g < _groups.size(); ++g) {
        if (_groups[g].key == groupKey && index >= 0 && index < _groups[g].glyphs.size()) {
            // The content's y carries the scroll offset: with the content at -100, a cell at 124
            // in it is at 24 in the view.
            return _cells->cellRect(layout, placed[g], index).translated(0, _cells->y());
        }
    }
    return std::nullopt;
}

// Undoes the arithmetic of Content::cellRect(): takes the content's offset off the point, finds
// the group by height, then divides by cell plus gap.
std::optional<QString> EmojiGridView::glyphAt(QPointF viewPoint) const {
    const QPointF at = viewPoint - QPointF(0, _cells->y());
    const EmojiGridLayout layout = EmojiGridLayout::of(width());
    const auto placed = _cells->place(width());
    for (size_t g = 0; g < _groups.size(); ++g) {
        if (at.y() < placed[g].gridTop || at.y() >= placed[g].bottom) {
            continue;
        }
        const double rowStep = layout.cell + layout.rowGap;
        const double columnStep = layout.cell + layout.columnGap;
        const double x = at.x() - layout.sidePadding;
        const double y = at.y() - placed[g].gridTop;
        // Has to come before the cast to int, which cuts towards zero and would put a point just
        // left of the first column into column 0.
        if (x < 0) {
            return std::nullopt;
        }
        const int row = int(y / rowStep);
        const int column = int(x / columnStep);
        // With cells of 40 and gaps of 8 the step is 48: x = 100 is 4 into column 2, a hit, while
        // x = 90 is 42 into column 1 and misses.
        if (column >= layout.columns || x - column * columnStep > layout.cell ||
            y - row * rowStep > layout.cell) {
            return std::nullopt; // in a gap
        }
        const int index = row * layout.columns + column;
        // Fails for the free places of a short last row, and for points in the spacer that the gap
        // test let through.
        if (index < _groups[g].glyphs.size()) {
            return _groups[g].glyphs[index];
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace tovik
