/*
 * Converts a camera fit to a Qt matrix and back, and hashes the same three fields that equality
 * compares.
 */
#include "vexo/src/media/editors/camera_fit.h"

namespace vexo {

QTransform CameraFit::toMatrix() const {
    return QTransform(scale, 0, 0, scale, tx, ty);
}

CameraFit CameraFit::fromMatrix(const QTransform& matrix) {
    return {matrix.dx(), matrix.dy(), matrix.m11()};
}

std::size_t qHash(const CameraFit& fit, std::size_t seed) noexcept {
    return qHashMulti(seed, fit.tx, fit.ty, fit.scale);
}

} // namespace vexo
