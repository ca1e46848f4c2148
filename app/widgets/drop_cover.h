#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace tovik {

// The outline of a rounded rectangle (inset by half the stroke), stroked as dashes: walking
// each contour from its start, a dash covers the next `dash` units (cut at the contour's end),
// then a gap of `gap` follows.
struct DashedRoundedOutline {
    QColor color;
    double radius = 22;
    double dash = 9;
    double gap = 6;
    double strokeWidth = 2;

    // The dashes as separate subpaths, for painting and for tests.
    QPainterPath dashes(const QRectF& area) const;
    void paint(QPainter& painter, const QRectF& area) const;
};

// Covers the chat while files hover over it: what is behind is blurred and tinted with the
// light brand tint, a dashed brand outline frames a brand disc with the drop glyph and "Drop
// files here to send". It never takes pointer input, so the drag and clicks pass through.
class ChatDropCover final : public QWidget {
    Q_OBJECT

public:
    explicit ChatDropCover(QWidget* parent = nullptr);
    ~ChatDropCover() override;

    // What is behind the cover, blurred; the plain tint without it.
    void setBackdrop(const QImage& behind);
    // Grabs the parent's pixels under the cover's geometry as the backdrop.
    void grabBackdrop();

    static constexpr double kMargin = 16;
    static constexpr double kDisc = 72;
    static constexpr double kDiscTextGap = 16;
    static constexpr double kBlurSigma = 18;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage _backdrop;
};

// Highlights a chat-list row while files hover over it: a light brand fill, a brand border and,
// at the trailing end, a brand disc with a plus. It never takes pointer input.
class DialogDropAdorner final : public QWidget {
    Q_OBJECT

public:
    explicit DialogDropAdorner(QWidget* parent = nullptr);
    ~DialogDropAdorner() override;

    static constexpr double kRadius = 8;
    static constexpr double kBorder = 1.5;
    static constexpr double kDisc = 24;
    static constexpr double kDiscInset = 16;

    // Where the disc with the plus sits.
    QRectF discRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A blur of `image` close to a Gaussian of `sigma` (three box passes each way).
QImage blurredDropBackdrop(const QImage& image, double sigma);

} // namespace tovik
