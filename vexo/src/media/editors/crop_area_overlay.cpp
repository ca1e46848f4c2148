/*
 * Lets the user reshape the crop by dragging its edges and corners, and leaves pointers elsewhere
 * to what lies below. rebuild() derives the crop's place in the view from the layer and the
 * camera; the hit tests, the widget mask and the highlights work from that one rectangle. A drag
 * runs through dragStart, dragUpdate and dragEnd: dragged() changes the rectangle in view pixels,
 * and the result is converted to source units and stored in the layer, whose notification leads
 * back to rebuild(). One handle is active at a time, and drags that begin meanwhile are ignored
 * until they end.
 */
#include "vexo/src/media/editors/crop_area_overlay.h"

#include "vexo/src/media/media_host.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace vexo {

CropAreaOverlay::CropAreaOverlay(CropImageLayer& layer, CropCamera& camera, QWidget* parent)
    : QWidget(parent), _layer(layer), _camera(camera) {
    // Edges first: areas made later lie above, so the corners win where they overlap.
    for (const Handle handle :
         {Handle::top, Handle::left, Handle::bottom, Handle::right, Handle::topLeft,
          Handle::topRight, Handle::bottomLeft, Handle::bottomRight}) {
        HandleArea entry{handle, std::make_unique<GestureArea>(*this),
                         std::make_unique<DragRecognizer>(DragAxis::free)};
        entry.area->hitTest = [this, handle](QPointF at) {
            return _areaRect && hitRect(handle, *_areaRect).contains(at);
        };
        entry.drag->claimOnDown = true;
        entry.drag->onStart = [this, handle](QPointF) { dragStart(handle); };
        entry.drag->onUpdate = [this, handle](QPointF delta, QPointF) {
            dragUpdate(handle, delta);
        };
        entry.drag->onEnd = [this, handle](QPointF) { dragEnd(handle); };
        // A cancelled drag ends like a finished one: the crop stays where the last update put it.
        entry.drag->onCancel = [this, handle] { dragEnd(handle); };
        entry.area->add(*entry.drag);
        _handles.push_back(std::move(entry));
    }
    // The rectangle depends on both the crop and the camera, so a change in either has to move the
    // handles.
    _unsubscribe = Emitter::subscribe({&layer, &camera}, [this] { rebuild(); });
    rebuild();
}

CropAreaOverlay::~CropAreaOverlay() {
    _unsubscribe();
    for (HandleArea& entry : _handles) {
        // Within an entry the recognizer is destroyed before its area, so it is taken out of the
        // area first.
        entry.area->remove(*entry.drag);
    }
}

QRectF CropAreaOverlay::hitRect(Handle handle, const QRectF& area) {
    const double l = area.left();
    const double t = area.top();
    const double r = area.right();
    const double b = area.bottom();
    // Edge handles stop 22 px short of each corner, while corner handles reach 38 px, so they
    // overlap by 16 px. A side of 44 px or less leaves its edge handle with no extent, and the
    // corners alone take pointers there.
    const double w = std::max(area.width() - 44, 0.0);
    const double h = std::max(area.height() - 44, 0.0);
    switch (handle) {
    case Handle::top:
        return {l + 22, t - 38, w, 76};
    case Handle::bottom:
        return {l + 22, b - 38, w, 60};
    case Handle::left:
        return {l - 38, t + 22, 76, h};
    case Handle::right:
        return {r - 38, t + 22, 76, h};
    case Handle::topLeft:
        return {l - 38, t - 38, 76, 76};
    case Handle::topRight:
        return {r - 38, t - 38, 76, 76};
    case Handle::bottomLeft:
        return {l - 38, b - 38, 76, 60};
    case Handle::bottomRight:
        return {r - 38, b - 38, 76, 60};
    }
    return {};
}

// Works in a fixed order: move the edges, restore the locked shape, apply the minimum, then fit
// the bounds. Each later step can change a side, so with a lock it must derive the other side
// again.
QRectF CropAreaOverlay::dragged(Handle handle, const QRectF& area, QPointF delta,
                                std::optional<double> lock, const QRectF& bounds) {
    double l = area.left();
    double t = area.top();
    double r = area.right();
    double b = area.bottom();
    const double dx = delta.x();
    const double dy = delta.y();
    const bool movesLeft =
        handle == Handle::topLeft || handle == Handle::bottomLeft || handle == Handle::left;
    const bool movesRight =
        handle == Handle::topRight || handle == Handle::bottomRight || handle == Handle::right;
    const bool movesTop =
        handle == Handle::topLeft || handle == Handle::topRight || handle == Handle::top;
    const bool movesBottom =
        handle == Handle::bottomLeft || handle == Handle::bottomRight || handle == Handle::bottom;
    l += movesLeft ? dx : 0;
    r += movesRight ? dx : 0;
    t += movesTop ? dy : 0;
    b += movesBottom ? dy : 0;
    double left = l;
    double top = t;
    double width = r - l;
    double height = b - t;

    if (lock) {
        const double k = *lock;
        // A corner follows the larger movement. With lock 0.5, an area from (100, 100) to (300,
        // 200) and its top left corner dragged by (-20, 5), the width becomes 220 and the height
        // 110; the bottom right corner stays, so left is 80 and top is 90. An edge handle has just
        // one direction that counts.
        bool byWidth = std::abs(dx) >= std::abs(dy);
        if (handle == Handle::left || handle == Handle::right) {
            byWidth = true;
        } else if (handle == Handle::top || handle == Handle::bottom) {
            byWidth = false;
        }
        if (byWidth) {
            height = k * width;
        } else {
            width = height / k;
        }
        // A corner keeps its opposite sides where they were.
        if (handle == Handle::topLeft || handle == Handle::bottomLeft) {
            left = r - width;
        }
        if (handle == Handle::topLeft || handle == Handle::topRight) {
            top = b - height;
        }
    }

    width = std::max(width, kMinimumSide);
    height = std::max(height, kMinimumSide);
    if (lock) {
        const double k = *lock;
        // The shorter side of the locked shape is the one held at 44, so the longer one can keep
        // the ratio: lock 2 gives 44 x 88, lock 0.5 gives 88 x 44.
        if (k > 1 && width <= kMinimumSide) {
            width = kMinimumSide;
            height = kMinimumSide * k;
        } else if (k <= 1 && height <= kMinimumSide) {
            width = kMinimumSide / k;
            height = kMinimumSide;
        }
    }

    // Past the right bound the area is shortened rather than shifted, unless that would leave
    // under 44 px. With the bound at 400, left 150 and width 300, the width becomes 250, and a
    // lock of 0.5 makes the height 125.
    if (left + width > bounds.right()) {
        left = std::min(left, bounds.right() - kMinimumSide);
        width = std::max(bounds.right() - left, kMinimumSide);
        if (lock) {
            height = *lock * width;
        }
    } else if (left < bounds.left()) {
        // Taking the overshoot off the width keeps the right edge still: left -10 and width 200
        // become left 0 and width 190.
        width -= bounds.left() - left;
        left = bounds.left();
        if (lock) {
            height = *lock * width;
        }
    }
    if (top + height > bounds.bottom()) {
        top = std::min(top, bounds.bottom() - kMinimumSide);
        height = std::max(bounds.bottom() - top, kMinimumSide);
        if (lock) {
            width = height / *lock;
        }
    } else if (top < bounds.top()) {
        height -= bounds.top() - top;
        top = bounds.top();
        if (lock) {
            width = height / *lock;
        }
    }
    return {left, top, width, height};
}

void CropAreaOverlay::resizeEvent(QResizeEvent*) {
    rebuild();
}

void CropAreaOverlay::rebuild() {
    _areaRect = cropAreaInView(_layer, _camera.value());
    if (!_areaRect) {
        // Not laid out yet: no handles at all.
        setMask(QRegion(-1, -1, 1, 1));
        update();
        return;
    }
    QRegion region;
    for (const HandleArea& entry : _handles) {
        region += hitRect(entry.handle, *_areaRect).toAlignedRect();
    }
    // An empty region would remove the mask and make the whole overlay take pointers, so a pixel
    // outside the widget stands for no handles. The mask is rounded outwards to whole pixels; the
    // hit tests then decide by the exact rectangles.
    setMask(region.isEmpty() ? QRegion(-1, -1, 1, 1) : region);
    update();
}

void CropAreaOverlay::dragStart(Handle handle) {
    // A refused drag is remembered until it ends. Otherwise it could take effect midway, once the
    // other gesture was over, without having begun an interaction.
    if (_active || _layer.pinching() || _layer.turningDial()) {
        _ignored.insert(handle);
        return;
    }
    _active = handle;
    _layer.setDraggingHandle(true);
    _layer.beginInteraction(true);
    rebuild();
}

void CropAreaOverlay::dragUpdate(Handle handle, QPointF delta) {
    if (_active != handle || _ignored.contains(handle) || !_areaRect) {
        return;
    }
    // The delta is applied to the area as it stands now, which rebuild() refreshes as the layer
    // changes, not to the area at the start of the drag.
    const QRectF area =
        dragged(handle, *_areaRect, delta, _layer.aspectLock(), QRectF(QPointF(), size()));
    const QTransform& camera = _camera.value();
    const double s = camera.m11();
    // Undoes the camera, which maps p to s * p + d. With s = 2 and dx = 10, a left edge at 110
    // becomes 50 and a width of 200 becomes 100; sizes are not affected by the translation.
    _layer.setCrop(QRectF(QPointF((area.left() - camera.dx()) / s, (area.top() - camera.dy()) / s),
                          QSizeF(area.width() / s, area.height() / s)));
    _layer.setCropPending(true);
    _layer.snapToCoverage();
}

void CropAreaOverlay::dragEnd(Handle handle) {
    // Erasing first clears the ignored mark for the handle's next drag. Returning here keeps an
    // ignored drag from ending the active handle's interaction, so begin and end stay paired.
    if (_ignored.erase(handle) > 0 || _active != handle) {
        return;
    }
    _active.reset();
    _layer.setDraggingHandle(false);
    _layer.endInteraction();
    rebuild();
}

void CropAreaOverlay::paintEvent(QPaintEvent*) {
    if (!_areaRect) {
        return;
    }
    const QRectF a = *_areaRect;
    const bool locked = _layer.aspectLock().has_value();
    QPainter painter(this);
    auto highlight = [&](Handle edge, const QRectF& rect) {
        // A locked shape lights the four edges. Without a lock just the dragged edge is lit, so a
        // free corner drag highlights nothing.
        if (locked || _active == edge) {
            painter.fillRect(rect, Qt::white);
        }
    };
    highlight(Handle::top, QRectF(QPointF(a.left(), a.top() - 1), QPointF(a.right(), a.top() + 1)));
    highlight(Handle::bottom,
              QRectF(QPointF(a.left(), a.bottom() - 1), QPointF(a.right(), a.bottom() + 1)));
    highlight(Handle::left,
              QRectF(QPointF(a.left() - 1, a.top()), QPointF(a.left() + 1, a.bottom())));
    highlight(Handle::right,
              QRectF(QPointF(a.right() - 1, a.top()), QPointF(a.right() + 1, a.bottom())));
}

} // namespace vexo
