#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <chrono>

namespace vexo {

// Where the picker's tiles sit: square cells with a gap of 2 between them, the live camera cell
// (when there is one) covering column 0 of the first two rows. Every answer is arithmetic, so
// the grid finds its visible tiles without walking them.
class PickerGridLayout {
public:
    static constexpr double kGap = 2;

    // Five columns on a window wider than it is tall, else three.
    static int columnsFor(QSizeF window);
    // The thumbnail side in device pixels that a cell of such a window needs.
    static int thumbnailPx(QSizeF window, double devicePixelRatio);

    PickerGridLayout(int columns, bool hasCamera, double width, bool reversed = false);

    double cell() const { return _cell; }
    double stride() const { return _cell + kGap; }
    int columns() const { return _columns; }
    bool hasCamera() const { return _hasCamera; }

    // Child 0 is the camera cell when there is one; the assets follow.
    int rowOf(int child) const { return slotOf(child) / _columns; }
    int columnOf(int child) const { return slotOf(child) % _columns; }
    QRectF rectOf(int child) const;
    // The children that a band [top, bottom) of the scroll range may show.
    int firstChildAt(double top) const;
    int lastChildAt(double bottom) const;
    double extentFor(int children) const;
    // The child under a point of the scrolled content, or -1 in a gap or past the end.
    int childAt(QPointF point, int children) const;

private:
    int slotOf(int child) const;

    int _columns;
    bool _hasCamera;
    double _width;
    bool _reversed;
    double _cell;
};

// A video's length as the tiles show it: whole minutes (no hours), then seconds of two digits.
QString durationBadgeText(std::chrono::milliseconds duration);

} // namespace vexo
