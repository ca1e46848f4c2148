/*
 * Lays out and paints one pickable row: avatar, title, optional trailing widget and check circle,
 * from start to end. The avatar, trailing part and circle are child widgets moved by place, while
 * the title is painted by paintContent. Both work out the vertical middle and the horizontal gaps
 * with the same sums, as does visualSizeHint for the widths, so a change to a gap has to be made
 * in all three.
 */
#include "app/widgets/select_row.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/widgets/check_circle.h"

#include <QPainter>

#include <algorithm>

namespace tovik {

SelectRow::SelectRow(TovikAvatar* avatar, QString title, QWidget* trailing, bool selected,
                     std::function<void()> onTap, std::optional<double> horizontalPadding,
                     bool instant, QWidget* parent)
    : Pressable(parent)
    , _title(std::move(title), designText().rowTitle)
    , _padding(horizontalPadding.value_or(20))
    , _avatar(avatar)
    , _trailing(trailing) {
    setFill(fills::selectable);
    setSelected(selected);
    setRingInside(true);
    setShape(_edges.shape());
    _title.setMaxLines(1);
    setAccessibleName(_title.text()); // painted: a screen reader gets it as the name
    // Either widget may be null. The row becomes their parent, and they let the pointer through so
    // that a press on them counts as a press on the row.
    for (QWidget* child : {static_cast<QWidget*>(avatar), trailing}) {
        if (child) {
            child->setParent(this);
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }
    _check = new CheckCircle(selected, instant, this);
    _check->setAttribute(Qt::WA_TransparentForMouseEvents);
    setOnTap(std::move(onTap));
}

SelectRow::~SelectRow() = default;

void SelectRow::setCardEdges(CardEdges edges) {
    _edges = edges;
    setShape(edges.shape());
    updateGeometry();
    // New edges move the middle even if the row keeps its size, and then no resize event would
    // place the children.
    place();
}

QSizeF SelectRow::visualSizeHint() const {
    const double avatar = _avatar ? _avatar->width() : 0;
    const double trailing = _trailing ? 4 + _trailing->sizeHint().width() : 0;
    // The 16 is 8 above and 8 below the taller part. An avatar of 48 gives 64, while one of 36
    // gives 52 and kMinHeight raises it to 56. The edge paddings come on top.
    const double content = std::max({kMinHeight, avatar + 16, _title.lineHeight() + 16});
    return {2 * _padding + avatar + 12 + _title.maxIntrinsicWidth() + trailing + 12 +
                CheckCircle::kSide,
            content + _edges.paddingAbove() + _edges.paddingBelow()};
}

QSizeF SelectRow::visualMinimumSize() const {
    const QSizeF hint = visualSizeHint();
    // The title gives up its whole width first; the avatar, trailing part, circle and gaps keep
    // theirs.
    return {hint.width() - _title.maxIntrinsicWidth(), hint.height()};
}

void SelectRow::place() {
    // The middle of the space between the edge paddings, not of the widget. With 8 above, 0 below
    // and a height of 64 it is 8 + 56 / 2 = 36.
    const double middle =
        _edges.paddingAbove() + (height() - _edges.paddingAbove() - _edges.paddingBelow()) / 2;
    if (_avatar) {
        _avatar->move(static_cast<int>(_padding), static_cast<int>(middle - _avatar->height() / 2));
    }
    _check->move(static_cast<int>(width() - _padding - CheckCircle::kSide),
                 static_cast<int>(middle - CheckCircle::kSide / 2));
    if (_trailing) {
        const QSize size = _trailing->sizeHint();
        // The trailing part follows the title 4 behind it, but a long title cannot push it closer
        // than 12 to the check circle. The smaller of the two positions wins.
        const double left = std::min(_padding + (_avatar ? _avatar->width() : 0) + 12 +
                                         _title.maxIntrinsicWidth() + 4,
                                     width() - _padding - CheckCircle::kSide - 12 - size.width());
        _trailing->setGeometry(static_cast<int>(left), static_cast<int>(middle - size.height() / 2),
                               size.width(), size.height());
    }
}

void SelectRow::paintContent(QPainter& painter, const QRectF&) {
    const double middle =
        _edges.paddingAbove() + (height() - _edges.paddingAbove() - _edges.paddingBelow()) / 2;
    const double left = _padding + (_avatar ? _avatar->width() : 0) + 12;
    double right = width() - _padding - CheckCircle::kSide - 12;
    if (_trailing) {
        right -= _trailing->sizeHint().width() + 4;
    }
    // In a very narrow row the right limit can fall left of the start, so the width is held at 0.
    _title.paint(painter,
                 QRectF(left, middle - _title.lineHeight() / 2, std::max(0.0, right - left),
                        _title.lineHeight()),
                 designColors().palette().textPrimary);
}

void SelectRow::resizeEvent(QResizeEvent* event) {
    Pressable::resizeEvent(event);
    place();
}

} // namespace tovik
