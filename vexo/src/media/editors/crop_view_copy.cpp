#include "vexo/src/media/editors/crop_view_copy.h"

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

// A copy remade because the view outgrew it is made this much finer (a zoom in) or wider (a zoom
// out or a pan) than asked, budget permitting, so that the rest of the movement draws from it.
constexpr double kHeadroom = 1.25;
constexpr double kLeastHeadroom = 1.1;
// A kept copy may grow this much finer than the view asks as it zooms out before it is remade:
// drawn far smaller than itself, a copy shimmers.
constexpr double kFinestKept = 1.6;
// The reduced copy has a quarter of the copy's resolution on each side, and at most a sixteenth
// of the budget: under the backdrop's blur nothing finer survives, and as a stand-in it shows only
// for the moments a movement outruns the copy.
constexpr int kReduction = 4;
// A copy this close to the scale asked is as sharp: the region's whole pixels can take a hair off
// the scale the budget allows.
constexpr double kSharpEnough = 0.99;
// A reduced copy within this factor of the wanted scale is kept.
constexpr double kReducedKept = 2.0;

// For the copies, which are always premultiplied ARGB.
bool isOpaque(const QImage& image) {
    if (!image.hasAlphaChannel()) {
        return true;
    }
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 0xFF) {
                return false;
            }
        }
    }
    return true;
}

double areaOf(const QRectF& rect) {
    return std::max(1.0, rect.width() * rect.height());
}

// `rect` grown by `factor` in both directions about its centre.
QRectF grownBy(const QRectF& rect, double factor) {
    const QSizeF size = rect.size() * factor;
    return QRectF(rect.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

// A span of whole pixels about as long as `length` (never longer, unless it must be to hold
// [from, to]) centred on [from, to] and within [0, limit], as (start, length).
struct Span {
    int start;
    int length;
};

Span wholePixels(double from, double to, double length, int limit) {
    const int first = std::max(0, static_cast<int>(std::floor(from)));
    const int last = std::min(limit, static_cast<int>(std::ceil(to)));
    const int whole = std::clamp(static_cast<int>(std::floor(length)), last - first, limit);
    const int centred = static_cast<int>(std::lround((from + to - whole) / 2));
    return {std::clamp(centred, std::max(0, last - whole), std::min(first, limit - whole)),
            std::max(1, whole)};
}

} // namespace

CropViewCopy::CropViewCopy(QImage source) : _source(std::move(source)) {}

double CropViewCopy::finestScale(const ViewCopyNeed& need) const {
    const double whole = std::sqrt(need.budget / areaOf(QRectF(_source.rect())));
    // The whole picture a little softer than the screen beats a part of it: nothing the view can
    // come to show falls outside it.
    if (whole * kLeastHeadroom >= std::min(need.scale, 1.0)) {
        return whole;
    }
    return std::sqrt(need.budget / areaOf(need.visible));
}

double CropViewCopy::budgetedScale(const ViewCopyNeed& need) const {
    return std::min({need.scale, 1.0, finestScale(need)});
}

bool CropViewCopy::covers(const QRectF& sourceRect) const {
    if (_copy.isNull()) {
        return false;
    }
    // Nothing of the source shows: any copy will do.
    return sourceRect.isEmpty() ||
           QRectF(_region).adjusted(-0.5, -0.5, 0.5, 0.5).contains(sourceRect);
}

bool CropViewCopy::serves(const ViewCopyNeed& need) const {
    if (!covers(need.visible)) {
        return false;
    }
    const double wanted = budgetedScale(need);
    const bool budgetBound = wanted < std::min(need.scale, 1.0);
    // Where the budget rather than the screen sets the scale, a copy made a little wider than the
    // view asked still serves.
    const double coarsest = budgetBound ? wanted / kHeadroom : wanted;
    return _scale >= coarsest * kSharpEnough && _scale <= wanted * kFinestKept;
}

void CropViewCopy::remake(const ViewCopyNeed& need) {
    const QRectF whole(_source.rect());
    QRectF visible = need.visible;
    double scale = budgetedScale(need);
    const bool budgetBound = scale < std::min(need.scale, 1.0);
    if (!_copy.isNull() && budgetBound && !covers(visible)) {
        visible = grownBy(visible, kHeadroom).intersected(whole);
        scale = budgetedScale({visible, need.scale, need.budget});
    } else if (!_copy.isNull() && _scale < scale) {
        const double roomy = std::min({need.scale * kHeadroom, 1.0, finestScale(need)});
        // Headroom the budget squeezes to a sliver would only soften the picture it is drawn at.
        if (roomy >= scale * kLeastHeadroom) {
            scale = roomy;
        }
    }
    _region = regionAround(visible, need.budget / (scale * scale));
    // The region's whole pixels may hold a little more than the budget.
    scale = std::min(scale, std::sqrt(need.budget / (double(_region.width()) * _region.height())));
    QSize size(std::max(1, qRound(_region.width() * scale)),
               std::max(1, qRound(_region.height() * scale)));
    if (double(size.width()) * size.height() > need.budget) {
        size = QSize(std::max(1, int(_region.width() * scale)),
                     std::max(1, int(_region.height() * scale)));
    }
    _scale = scale;
    _copy = scaledPart(_region, size);
    remakeReduced(scale, need.budget);
    _opaque = isOpaque(_copy) && _reducedOpaque;
}

QRect CropViewCopy::regionAround(const QRectF& visible, double area) const {
    const double imageWidth = _source.width();
    const double imageHeight = _source.height();
    if (imageWidth * imageHeight <= area) {
        return _source.rect();
    }
    // An even margin round what the view shows, as wide as the area allows; where the image
    // stops it on one side, the area goes to the other.
    const double w = visible.width();
    const double h = visible.height();
    const double margin =
        std::max(0.0, (-(w + h) + std::sqrt((w + h) * (w + h) - 4 * (w * h - area))) / 4);
    double width = std::min(imageWidth, w + 2 * margin);
    const double height = std::min(imageHeight, std::max(h, area / width));
    width = std::min(imageWidth, std::max(w, area / height));
    const Span across = wholePixels(visible.left(), visible.right(), width, _source.width());
    const Span down = wholePixels(visible.top(), visible.bottom(), height, _source.height());
    return QRect(across.start, down.start, across.length, down.length);
}

QImage CropViewCopy::scaledPart(const QRect& part, QSize size) const {
    const bool whole = part == _source.rect();
    if (size == part.size()) {
        return (whole ? _source : _source.copy(part))
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    QImage piece;
    if (whole) {
        piece = _source;
    } else if (_source.depth() >= 8 && _source.colorCount() == 0) {
        // A view of the part without copying it: only the scaled result is new.
        piece = QImage(_source.constScanLine(part.top()) + part.left() * (_source.depth() / 8),
                       part.width(), part.height(), _source.bytesPerLine(), _source.format());
    } else {
        piece = _source.copy(part);
    }
    return piece.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void CropViewCopy::remakeReduced(double copyScale, double budget) {
    const QSize whole = _source.size();
    if (_region == _source.rect()) {
        _reduced = _copy.scaled(std::max(1, _copy.width() / kReduction),
                                std::max(1, _copy.height() / kReduction), Qt::IgnoreAspectRatio,
                                Qt::SmoothTransformation);
        _reducedScale = double(_reduced.width()) / whole.width();
        _reducedOpaque = isOpaque(_reduced);
        return;
    }
    const double wanted =
        std::min(copyScale / kReduction, std::sqrt(budget / (kReduction * kReduction) /
                                                   (double(whole.width()) * whole.height())));
    if (!_reduced.isNull() && _reducedScale <= wanted * kReducedKept &&
        _reducedScale >= wanted / kReducedKept) {
        return;
    }
    const QSize size(std::max(1, qRound(whole.width() * wanted)),
                     std::max(1, qRound(whole.height() * wanted)));
    _reduced = scaledPart(_source.rect(), size);
    _reducedScale = double(_reduced.width()) / whole.width();
    _reducedOpaque = isOpaque(_reduced);
}

} // namespace vexo
