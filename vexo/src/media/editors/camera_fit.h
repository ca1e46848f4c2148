#pragma once

#include <QHashFunctions>
#include <QTransform>

#include <cstddef>

namespace vexo {

// The editors' camera as a value: a uniform scale (screen units per source pixel) followed by a
// translation (screen units). Sums, differences and multiples work on all three fields, so an
// animator of fits moves the three together under its curve.
struct CameraFit {
    double tx = 0.0;
    double ty = 0.0;
    double scale = 1.0;

    CameraFit operator+(const CameraFit& other) const {
        return {tx + other.tx, ty + other.ty, scale + other.scale};
    }
    CameraFit operator-(const CameraFit& other) const {
        return {tx - other.tx, ty - other.ty, scale - other.scale};
    }
    CameraFit operator*(double factor) const { return {tx * factor, ty * factor, scale * factor}; }
    bool operator==(const CameraFit&) const = default;

    // Maps a source point p to (scale * p.x + tx, scale * p.y + ty).
    QTransform toMatrix() const;
    // The x translation, the y translation and the x scale of `matrix`: the exact inverse of
    // `toMatrix` for matrices of that form.
    static CameraFit fromMatrix(const QTransform& matrix);
};

std::size_t qHash(const CameraFit& fit, std::size_t seed = 0) noexcept;

} // namespace vexo
