/*
 * Covers a host widget with a scrim, a progress ring and a label until the returned function takes
 * them down. The ring is a child widget that repaints when the emitter notifies, while the overlay
 * paints the scrim and label itself, so both work from the same vertical layout. The emitter is
 * held by reference and read during painting, so it must outlive the ring.
 */
#include "app/widgets/radial_progress.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/widgets/pressable.h"
#include "app/widgets/text_block.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

constexpr double kRadialRingBox = 72;
constexpr double kRadialRingSide = 64;
constexpr double kRadialRingStroke = 2.25;
constexpr double kRadialCloseGlyph = 22;
constexpr double kRadialLabelGap = 12;

// The 72 x 72 square that cancels: the progress ring with the close mark over it.
class CancelRing final : public Pressable {
public:
    CancelRing(vexo::ValueEmitter<double>& progress, QWidget* parent)
        : Pressable(parent), _progress(progress) {
        setFill(fills::image);
        setShape(InsetCircleBorder{});
        // The callback captures this, so the destructor calls _stop to end the subscription before
        // the ring is gone.
        _stop = vexo::subscribe(progress, [this] { update(); });
    }
    ~CancelRing() override { _stop(); }

protected:
    QSizeF visualSizeHint() const override { return {kRadialRingBox, kRadialRingBox}; }
    double visualHeightForWidth(double) const override { return kRadialRingBox; }
    void paintContent(QPainter& painter, const QRectF& visual) override {
        const QColor ink = designColors().palette().onMedia;
        const QPointF c = visual.center();
        const QRectF ring(c.x() - kRadialRingSide / 2, c.y() - kRadialRingSide / 2, kRadialRingSide,
                          kRadialRingSide);
        const double progress = std::clamp(_progress.value(), 0.0, 1.0);
        QPen pen(ink, kRadialRingStroke);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // From the top, clockwise; QPainter counts sixteenths of a degree anticlockwise.
        const double inset = kRadialRingStroke / 2;
        // Moving the box in by half the stroke (1.125) keeps the line's outer edge on the 64-wide
        // square. A progress of 0.25 gives 0.25 * 360 * 16 = 1440, negated to -1440: a quarter
        // turn clockwise.
        painter.drawArc(ring.adjusted(inset, inset, -inset, -inset), 90 * 16,
                        -static_cast<int>(std::round(progress * 360 * 16)));
        icons().paint(painter, DesignIcons::close,
                      QRectF(c.x() - kRadialCloseGlyph / 2, c.y() - kRadialCloseGlyph / 2,
                             kRadialCloseGlyph, kRadialCloseGlyph),
                      ink);
    }

private:
    vexo::ValueEmitter<double>& _progress;
    vexo::Unsubscribe _stop;
};

// Covers the window with the scrim and takes every tap; only the ring acts on one.
class RadialProgressOverlay final : public QWidget {
public:
    RadialProgressOverlay(QWidget& overlay, const QString& label, std::function<void()> onCancel,
                          vexo::ValueEmitter<double>& progress)
        : QWidget(&overlay), _ring(new CancelRing(progress, this)) {
        setObjectName(QStringLiteral("RadialProgress"));
        // Style and text are set before the geometry, because resizeEvent measures the label to
        // place the ring.
        _label.setStyle(designText().subhead);
        _label.setAlignment(Qt::AlignHCenter);
        _label.setText(label);
        _ring->setOnTap(std::move(onCancel));
        // Qt does not resize children along with a parent that has no layout, so the filter copies
        // each new size.
        overlay.installEventFilter(this);
        setGeometry(overlay.rect());
        show();
        raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
        }
        return QWidget::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent*) override {
        const double labelHeight = _label.sizeFor(width()).height();
        // Centres ring, gap and label as one block: at height 600 with a 20-high label, (600 -
        // 104) / 2 puts the ring at 248 and the label at 332.
        const double top = (height() - (kRadialRingBox + kRadialLabelGap + labelHeight)) / 2;
        _ring->setGeometry(static_cast<int>(std::round((width() - kRadialRingBox) / 2)),
                           static_cast<int>(std::round(top)), static_cast<int>(kRadialRingBox),
                           static_cast<int>(kRadialRingBox));
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), designColors().palette().scrim);
        const double labelHeight = _label.sizeFor(width()).height();
        // Has to stay the same sum as in resizeEvent, or the label drifts away from the ring.
        const double top = (height() - (kRadialRingBox + kRadialLabelGap + labelHeight)) / 2;
        _label.paint(painter,
                     QRectF(0, top + kRadialRingBox + kRadialLabelGap, width(), labelHeight),
                     designColors().palette().textPrimary);
    }
    // Accepting stops Qt from passing the press on to the parent widget.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }

private:
    CancelRing* _ring;
    TextBlock _label;
};

} // namespace

std::function<void()> showRadialProgress(QWidget& overlay, const QString& label,
                                         std::function<void()> onCancel,
                                         vexo::ValueEmitter<double>& progress) {
    // The overlay widget owns the entry as its child and may delete it first; the pointer then
    // turns null and the remover does nothing.
    QPointer<QWidget> entry =
        new RadialProgressOverlay(overlay, label, std::move(onCancel), progress);
    return [entry]() mutable {
        if (entry) {
            entry->hide();
            entry->deleteLater(); // the remover may run from the entry's own tap
        }
        // Cleared so that calling this function again does nothing, even before the deferred
        // deletion has run.
        entry = nullptr;
    };
}

} // namespace tovik
