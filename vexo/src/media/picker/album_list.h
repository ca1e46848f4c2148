#pragma once

#include "vexo/src/anim/animation_controller.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/media/picker/album_choice.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace vexo {

class ReaderSpot;
class ScrollView;
class SheetController;

// The albums screen's list: one painted row per album, in the given order, 4 px of space above
// the first and below the last. A row holds a 56 × 56 rounded square of the fill colour (albums
// show no cover), the album's name on one line cut with an ellipsis, its count below, and a
// brand check mark at the end on the album the picker lists.
//
// The rows ride in a scroll view. While the list lives, that scroll view is the sheet's list:
// it scrolls with the sheet's physics and shares its drags, so a drag at the list's top moves
// the sheet; it hands the drags back when the list goes. A row dims while a pointer holds it and
// a click on it (not a drag) chooses its album. Tab reaches every row, each read out as a choice
// with its name and count, and scrolls the focused row into sight.
class AlbumList final : public QWidget {
public:
    static constexpr int kRowHeight = 64;
    static constexpr int kInset = 4;
    static constexpr double kPressedOpacity = 0.5;

    AlbumList(AlbumChoice choice, Weak<SheetController> sheet,
              std::function<void(const XAlbum& album)> onSelect, QWidget* parent = nullptr);
    ~AlbumList() override;

    ScrollView& scroller() const { return *_scroller; }
    // Where row `index` shows now, in the list's coordinates; empty past the last row.
    QRectF rowRect(int index) const;
    // How opaque row `index` paints: dimmed while pressed, fading back after.
    double rowOpacity(int index) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Rows;

    int rowAt(QPointF globalPosition) const;
    void pointer(int phase, QPointF globalPosition);
    void setPressed(std::optional<int> row);
    void select(int row);
    // Scrolls just far enough that row `index` shows whole.
    void reveal(int index);

    AlbumChoice _choice;
    Weak<SheetController> _sheet;
    std::function<void(const XAlbum&)> _onSelect;
    ScrollView* _scroller = nullptr;
    Rows* _rows = nullptr;
    std::vector<ReaderSpot*> _spots;
    Unsubscribe _pointer;
    // The row a pointer holds, and where it went down (on screen).
    std::optional<int> _pressedRow;
    QPointF _pressedAt;
    // The row that dims (or fades back) and its opacity.
    int _fadingRow = -1;
    AnimationController _pressFade;
};

} // namespace vexo
