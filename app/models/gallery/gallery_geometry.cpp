/*
 * The arithmetic behind fitting, zooming and paging in the gallery, free of state. A zoom works in
 * three spaces: content pixels, the picture fitted into the viewport, and the viewport after scale
 * and translation. A double tap yields a content rectangle, which zoomPoseFor can turn into a
 * scale and a translation that is then held in bounds. The pager functions measure position in
 * fractional pages.
 */
#include "app/models/gallery/gallery_geometry.h"

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

constexpr double kEdgeBand = 44.0;
constexpr double kParallax = 0.16;
constexpr double kSettleFling = 200.0;
constexpr double kSettleReach = 0.51;
constexpr double kMaxZoom = 3.0;

// One axis of `inBoundsTranslation`.
double inBoundsAxis(double t, double view, double fitted, double s) {
    // The picture starts at the margin (view - fitted) / 2, so its scaled left edge is at t + s *
    // margin. That edge may not pass 0 and the right one may not fall short of view: for view 400,
    // fitted 200 and s = 3, t stays within -500 and -300. The test also ensures low <= high, which
    // std::clamp requires.
    if (s * fitted > view + 0.5) {
        const double low = view - s * fitted - s * (view - fitted) / 2;
        const double high = -s * (view - fitted) / 2;
        return std::clamp(t, low, high);
    }
    // Centres whatever t was: with view 400, fitted 200 and s = 1.5, t is -100 and the picture
    // spans 50 to 350.
    return view * (1 - s) / 2;
}

} // namespace

QRectF fitRect(std::optional<QSizeF> size, const QRectF& box) {
    if (!size || size->width() <= 0 || size->height() <= 0) {
        return box;
    }
    // The smaller ratio keeps both sides inside; a box of negative size counts as 0 instead of
    // mirroring the picture.
    const double s = std::min(std::max(0.0, box.width() / size->width()),
                              std::max(0.0, box.height() / size->height()));
    QRectF fitted(0, 0, size->width() * s, size->height() * s);
    fitted.moveCenter(box.center());
    return fitted;
}

double fitScale(QSizeF content, QSizeF viewport) {
    if (content.width() <= 0 || content.height() <= 0) {
        return 1.0;
    }
    return std::min(viewport.width() / content.width(), viewport.height() / content.height());
}

QPointF inBoundsTranslation(QPointF translation, QSizeF viewport, QSizeF fitted, double scale) {
    return {inBoundsAxis(translation.x(), viewport.width(), fitted.width(), scale),
            inBoundsAxis(translation.y(), viewport.height(), fitted.height(), scale)};
}

double applyRubberBand(double distance, double limit) {
    if (distance == 0 || limit <= 0) {
        return 0;
    }
    const double sign = distance < 0 ? -1.0 : 1.0;
    // With a limit of 100, a pull of 100 gives 50 and one of 300 gives 75: the further it goes,
    // the less it yields.
    return sign * limit * (1 - 1 / (std::abs(distance) / limit + 1));
}

int clampToItems(int index, int count) {
    return count <= 0 ? 0 : std::clamp(index, 0, count - 1);
}

std::vector<int> PageWindow::visible(int center, int count) {
    std::vector<int> pages;
    if (count < 1) {
        return pages;
    }
    const int c = std::clamp(center, 0, count - 1);
    if (c - 1 >= 0) {
        pages.push_back(c - 1);
    }
    pages.push_back(c);
    if (c + 1 < count) {
        pages.push_back(c + 1);
    }
    return pages;
}

std::optional<int> settlePagerTarget(double page, double velocity, int centralIndex, int count) {
    if (count < 1) {
        return std::nullopt;
    }
    double target = page;
    if (velocity != 0 && std::abs(velocity) > kSettleFling) {
        // Just over half a page, so rounding reaches the neighbour even from rest: 2.0 becomes
        // 2.51 and rounds to 3. From 2.6 it gives 3.11, still 3, so a fling does not skip a page.
        target = velocity > 0 ? page + kSettleReach : page - kSettleReach;
    }
    const int i = std::clamp(static_cast<int>(std::lround(target)), 0, count - 1);
    // Being nearest is not enough: at 2.2 with page 2 central the pager must still travel back.
    if (i == centralIndex && page == i) {
        return std::nullopt;
    }
    return i;
}

double pageParallax(int index, double page, double slotWidth) {
    // For index 3 at page 2.5 with a 400 px slot the shift is -0.5 * 400 * 0.16 = -32.
    return -(index - page) * slotWidth * kParallax;
}

std::optional<GalleryTapEdge> tapEdgeOf(QPointF position, QSizeF viewport) {
    if (position.x() < kEdgeBand) {
        return GalleryTapEdge::left;
    }
    if (position.x() > viewport.width() - kEdgeBand) {
        return GalleryTapEdge::right;
    }
    return std::nullopt;
}

ZoomPose zoomPoseFor(const QRectF& rect, QSizeF content, QSizeF viewport) {
    const double fit = fitScale(content, viewport);
    const QSizeF fitted = content * fit;
    const QRectF scaled(rect.x() * fit, rect.y() * fit, rect.width() * fit, rect.height() * fit);
    // Stands for a rect without area, where the division below would fail.
    double s = kMaxZoom;
    if (scaled.width() > 0 && scaled.height() > 0) {
        s = std::min(viewport.width() / scaled.width(), viewport.height() / scaled.height());
    }
    s = std::clamp(s, 1.0, kMaxZoom);
    const QPointF c = scaled.center();
    // Solves margin * s + c * s + t = viewport / 2 on each axis, which puts the rect's centre in
    // the middle. The bounds may then pull it off centre near the picture's edges.
    const QPointF t(viewport.width() / 2 - c.x() * s - (viewport.width() - fitted.width()) / 2 * s,
                    viewport.height() / 2 - c.y() * s -
                        (viewport.height() - fitted.height()) / 2 * s);
    return {s, inBoundsTranslation(t, viewport, fitted, s)};
}

QRectF doubleTapZoomRect(QPointF tap, double currentScale, QSizeF content, QSizeF viewport) {
    // The slack keeps rounding left over from a finished zoom-out from counting as zoomed in.
    if (currentScale > 1.001) {
        return {QPointF(0, 0), content};
    }
    const double fit = fitScale(content, viewport);
    const QPointF offset((viewport.width() - content.width() * fit) / 2,
                         (viewport.height() - content.height() * fit) / 2);
    // Undoes the centring margin first and the fit scale second, the reverse of how the picture
    // was laid out.
    const QPointF point = (tap - offset) / fit;
    // A third of the viewport in fitted size, so zoomPoseFor arrives at 3, the same value as
    // kMaxZoom. Near an edge the rect may reach outside the content.
    const QSizeF size(viewport.width() / (3 * fit), viewport.height() / (3 * fit));
    return {point - QPointF(size.width() / 2, size.height() / 2), size};
}

} // namespace tovik
