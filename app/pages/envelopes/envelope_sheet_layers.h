#pragma once

#include "app/models/envelope.h"
#include "app/models/envelopes/envelope_sheet_motion.h"
#include "app/widgets/envelope/envelope_card.h"
#include "vexo/src/anim/drag_gesture.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace tovik {

class EnvelopeSheetView;

// The card form: the view centred over the dimmed window, the flying card over both. A click on
// the backdrop, or Escape, closes the sheet.
class EnvelopeSheetLayer final : public QWidget {
public:
    EnvelopeSheetLayer(EnvelopeSheetView* view, QWidget* flight, std::function<double()> entry,
                       std::function<void()> onBackdrop, QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    EnvelopeSheetView* _view;
    QWidget* _flight;
    std::function<double()> _entry;
    std::function<void()> _onBackdrop;
    bool _pressed = false;
};

// The card flying between the bubble and the sheet, over the whole layer. While the card is on
// its way, or the sheet closes, it also takes every click, so nothing under it reacts.
class EnvelopeSheetFlightLayer final : public QWidget {
public:
    struct Source {
        // The flying card now, its rectangle in global coordinates; none while no card flies.
        std::function<std::optional<EnvelopeSheetFlightPose>()> pose;
        // Whether the card is on its way or the sheet is closing.
        std::function<bool()> holding;
        // The envelope whose caption the card carries.
        std::function<const Envelope&()> envelope;
    };

    explicit EnvelopeSheetFlightLayer(Source source);

    void sync();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Source _source;
    mutable EnvelopeCaption _caption;
};

// What the page form's swipe asks of the sheet: whether a drag may take the page now, and the
// drag's start, moves and release.
struct EnvelopeSheetSwipe {
    std::function<bool()> allowed;
    std::function<void()> start;
    std::function<void(double dx)> update;
    std::function<void(double velocity)> end;
    // How far the page is moved to the right now, in pixels.
    std::function<double()> offset;
};

// The page form: the view over the whole layer, moved right by the swipe, with the flying card
// over it. A drag anywhere on the view (not on its back button) swipes the page; the release of
// a drag never reaches the view, so a drag that began on the seal or the link does not tap it.
// Escape closes the sheet.
class EnvelopeSheetPageLayer final : public QWidget {
public:
    EnvelopeSheetPageLayer(EnvelopeSheetSwipe swipe, std::function<void()> close,
                           EnvelopeSheetView* view, QWidget* flight, QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    EnvelopeSheetSwipe _swipe;
    std::function<void()> _close;
    EnvelopeSheetView* _view;
    QWidget* _flight;
    vexo::DragGesture _drag;
};

} // namespace tovik
