#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>

namespace vexo {

// What the crop viewport asks of the copy it draws from.
struct ViewCopyNeed {
    // The part of the source the view shows, in source pixels, within the image.
    QRectF visible;
    // Copy pixels per source pixel at which the view shows the source sharp.
    double scale = 0.0;
    // The most pixels the copy may hold: the view's own device pixels.
    double budget = 0.0;
};

// The source scaled down to about the screen's resolution, for the crop viewport to draw every
// frame from instead of the full decoded image. It holds no more pixels than the view: where the
// whole source at that resolution would not fit, it holds the part the view shows with what margin
// the budget leaves, and falls back to a coarser scale only where the view shows more of the source
// than the budget holds sharp. A small copy of the whole source goes with it: the backdrop is
// blurred from it, and it stands in for parts of the source the view copy does not hold.
class CropViewCopy {
public:
    explicit CropViewCopy(QImage source);

    // Whether the copy shows `need` as sharp as the budget allows and not far finer.
    bool serves(const ViewCopyNeed& need) const;
    // Whether the copy holds every pixel of `sourceRect`.
    bool covers(const QRectF& sourceRect) const;
    // Makes the copy anew for `need`: a little finer and wider than it asks when the copy it
    // replaces fell short, so that a zoom or a camera glide that goes on keeps it for a while.
    void remake(const ViewCopyNeed& need);

    bool isNull() const { return _copy.isNull(); }
    const QImage& image() const { return _copy; }
    // The source pixels the copy holds.
    QRect region() const { return _region; }
    // Copy pixels per source pixel; 0 before the first copy.
    double scale() const { return _scale; }
    // Every pixel of the copy and of the reduced copy is opaque.
    bool opaque() const { return _opaque; }

    // The whole source at a sixteenth of the copy's pixels at most.
    const QImage& reduced() const { return _reduced; }
    // Reduced pixels per source pixel.
    double reducedScale() const { return _reducedScale; }
    // Changes whenever the reduced copy is remade.
    qint64 reducedKey() const { return _reduced.cacheKey(); }

private:
    // The finest scale at which the budget holds the whole source, where that is nearly as fine
    // as the view asks, or else the part the view shows.
    double finestScale(const ViewCopyNeed& need) const;
    // The copy's scale for `need`, before any headroom: as fine as the view asks, never finer
    // than the source, and coarse enough to fit the budget.
    double budgetedScale(const ViewCopyNeed& need) const;
    QRect regionAround(const QRectF& visible, double area) const;
    QImage scaledPart(const QRect& part, QSize size) const;
    void remakeReduced(double wanted, double budget);

    QImage _source;
    QImage _copy;
    QRect _region;
    double _scale = 0.0;
    bool _opaque = false;
    QImage _reduced;
    double _reducedScale = 0.0;
    bool _reducedOpaque = false;
};

} // namespace vexo
