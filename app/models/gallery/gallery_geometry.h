#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace tovik {

// The rectangle a picture of `size` takes when fitted whole into `box`, centred; the box itself
// when there is no size or one of its sides is not positive.
QRectF fitRect(std::optional<QSizeF> size, const QRectF& box);

// The scale that fits `content` whole into `viewport`; 1 when the content has no area.
double fitScale(QSizeF content, QSizeF viewport);

// A translation kept inside the bounds of a picture laid out at `fitted` size, centred in
// `viewport`, then shown at `scale`: on an axis where the scaled picture is wider than the
// viewport no empty band may show at either edge; on one where it is not, it is centred.
QPointF inBoundsTranslation(QPointF translation, QSizeF viewport, QSizeF fitted, double scale);

// A pull past a limit: close to `distance` when small, never beyond ±limit.
double applyRubberBand(double distance, double limit);

// An item index as every reader of a start index takes it: within the items (0 for none).
int clampToItems(int index, int count);

// The pages kept alive around the central page: the neighbours that exist and the centre.
struct PageWindow {
    static std::vector<int> visible(int center, int count);
};

// Where the pager goes when a hand-over drag ends at fractional `page` with `velocity`
// (pixels per second, positive towards the next page): past 200 px/s it turns towards the
// fling, otherwise it returns to the nearest page. None when it already rests on that page.
std::optional<int> settlePagerTarget(double page, double velocity, int centralIndex, int count);

// How far a page's content lags behind its slot while the pager is at `page`: 16 % of the slot
// width per page of distance.
double pageParallax(int index, double page, double slotWidth);

// The side of the viewport within 44 px of which a tap turns the page instead of toggling the
// chrome.
enum class GalleryTapEdge { left, right };
std::optional<GalleryTapEdge> tapEdgeOf(QPointF position, QSizeF viewport);

// A zoom: the scale over the fitted picture and the translation applied after it.
struct ZoomPose {
    double scale = 1.0;
    QPointF translation;

    bool operator==(const ZoomPose&) const = default;
};

// The pose that shows `rect` (content pixels) as large as fits, centred, within 1×..3× and in
// bounds; a rect without area zooms to 3× about its centre.
ZoomPose zoomPoseFor(const QRectF& rect, QSizeF content, QSizeF viewport);

// What a double tap at `tap` (viewport coordinates) zooms to: the whole picture when zoomed in
// (above 1.001), otherwise the rectangle around the tapped point that makes the scale exactly 3.
QRectF doubleTapZoomRect(QPointF tap, double currentScale, QSizeF content, QSizeF viewport);

} // namespace tovik
