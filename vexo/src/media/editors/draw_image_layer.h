#pragma once

#include "vexo/src/async/promise.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/media/editors/animator.h"
#include "vexo/src/media/editors/edit_layer.h"
#include "vexo/src/media/editors/growing_stroke.h"
#include "vexo/src/media/editors/stroke_geometry.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QTransform>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace vexo {

class CropImageLayer;
class PaintLayer;

// What a cancelled draw tool returns to.
struct DrawSnapshot {
    std::vector<Stroke> strokes;
    BrushType brush = BrushType::pen;
    std::array<QColor, 5> colors;
    std::array<double, 5> thicknesses{};
};

// The freehand drawing of one image: finished strokes over the source, the stroke in progress,
// the brush with a colour and a thickness per brush, and the state a cancelled draw tool returns
// to. Positions and widths are source pixels.
//
// Input points are timed by the monotonic clock: a wall clock stepped back mid-stroke would
// otherwise fail the 16 ms gate until it caught up and drop the rest of the stroke.
class DrawImageLayer final : public EditLayer, public HasWeak {
public:
    static constexpr std::chrono::milliseconds kMinInterval{16};
    static constexpr std::chrono::milliseconds kArrowGrowth{200};
    static constexpr std::chrono::milliseconds kDrying{400};
    static constexpr double kLiveTail = 0.7;

    explicit DrawImageLayer(QImage image);
    ~DrawImageLayer() override;

    const QImage& image() const { return _image; }
    QSizeF imageSize() const { return _imageSize; }
    const std::vector<Stroke>& strokes() const { return _strokes; }
    const std::vector<StrokePoint>& currentPoints() const { return _currentPoints; }
    bool hasAppliedEdits() const { return !_strokes.empty(); }

    BrushType brush() const { return _brush; }
    void setBrushType(BrushType brush);
    QColor colorOf(BrushType brush) const { return _colors[index(brush)]; }
    QColor currentColor() const { return colorOf(_brush); }
    void setCurrentColor(const QColor& color);
    double normalizedThickness() const { return _thicknesses[index(_brush)]; }
    void setNormalizedThickness(double value);
    // The selected brush's thickness in editor units.
    double currentThickness() const;
    // ...in source pixels for the stroke in progress (editor units over its camera scale).
    double brushThicknessImageSpace() const;
    double strokeZoom() const { return _strokeZoom; }

    // Removes the newest finished stroke (the stroke in progress stays).
    void undo();

    // Stroke input, in source pixels; `zoom` is the camera scale without the viewer's zoom.
    void beginStroke(QPointF position, double zoom);
    // Whether the point was taken: points closer than 16 ms or than the brush spacing are not.
    bool addPoint(QPointF position);
    void endStroke();
    void cancelStroke();

    // Snapshots.
    void saveSnapshot() override;
    bool hasSnapshot() const { return _snapshot.has_value(); }
    // The closing transition's progress: strokes added since the snapshot fade with it.
    void driveSnapshotRevert(double progress);
    // Fades the new strokes out, then returns to the snapshot (which stays).
    Promise<void> restoreSnapshotAnimated();
    double fade() const { return _fade; }
    int snapshotCount() const { return _snapshotCount; }
    // The colour stroke number `i` is painted in now.
    QColor strokeColorFor(std::size_t i) const;

    // Ends the drying and arrow animations at once.
    void settleAnimations();

    // The source at the origin and the strokes over it (the stroke in progress too), in source
    // pixels. Finished strokes are cached at the painter's device resolution, so a frame that
    // adds to the live stroke repaints only that one.
    void paintSourceAndStrokes(QPainter& painter);
    // The finished strokes alone, settled, at full tail width, into (origin, `size`): the output
    // and the crop scene.
    void paintStrokesOnly(QPainter& painter, QSizeF size);

    // A point of a `camera` (CameraFit matrix) in source pixels.
    static QPointF toImageSpace(QPointF point, const QTransform& camera);

    void dispose() override;

private:
    static std::size_t index(BrushType brush) { return static_cast<std::size_t>(brush); }
    void resetTracking();
    void strokesChanged();
    void runArrowAnimation(std::size_t stroke);
    void runDryingAnimation(std::size_t stroke);
    void applySnapshot();
    Stroke* driven(std::optional<std::size_t> at);
    void paintFinished(PaintLayer& layer, double tailOverride) const;
    void paintSource(QPainter& painter);
    void paintLiveStroke(QPainter& painter, const QRect& deviceRect);
    std::int64_t nowMs() const;

    QImage _image;
    QSizeF _imageSize;
    std::vector<Stroke> _strokes;
    std::vector<StrokePoint> _currentPoints;
    BrushType _brush = BrushType::pen;
    std::array<QColor, 5> _colors;
    std::array<double, 5> _thicknesses{};
    double _strokeZoom = 1.0;

    std::optional<QPointF> _lastPoint;
    std::int64_t _lastTime = 0;
    double _lastSpeed = 0;
    double _lastWidth = 0;
    std::optional<std::int64_t> _lastAcceptTime;

    std::optional<DrawSnapshot> _snapshot;
    int _snapshotCount = 0;
    double _fade = 1.0;

    std::unique_ptr<Animator<double>> _fadeAnimator;
    std::unique_ptr<Animator<double>> _arrowAnimator;
    std::unique_ptr<Animator<double>> _dryingAnimator;
    std::optional<std::size_t> _arrowStroke;
    std::optional<std::size_t> _dryingStroke;

    // The finished strokes at view resolution, and the source scaled down to it.
    std::uint64_t _strokesVersion = 0;
    struct StrokeCache {
        std::uint64_t version = ~0ULL;
        QTransform device;
        QRect deviceRect;
        QImage image;
    } _cache;
    double _viewSourceScale = 0;
    QImage _viewSource;
    GrowingStroke _growing;
};

// A point of the editor area in source pixels: through the inverse of the viewer's matrix, then
// through the crop when it holds an edit, else through the camera.
QPointF toSourcePoint(QPointF point, const CropImageLayer* crop, const QTransform& camera,
                      const QTransform& viewer);

// The turn and scale a new text label takes so that it shows upright and at its natural size
// under the viewer's zoom and the crop's turn.
struct TextViewPose {
    double rotation = 0.0;
    double scale = 1.0;
};
TextViewPose textEntityViewPose(const CropImageLayer* crop, const QTransform& viewer);

} // namespace vexo
