/*
 * Reads the cell's place through an optional reader and notifies listeners when the covered flag
 * changes, after storing it.
 */
#include "vexo/src/media/camera/camera_cell.h"

namespace vexo {

std::optional<QRectF> CameraCellSource::rect() const {
    return _rect ? _rect() : std::nullopt;
}

void CameraCellSource::setCovered(bool covered) {
    if (covered == _covered) {
        return;
    }
    _covered = covered;
    notifyListeners();
}

} // namespace vexo
