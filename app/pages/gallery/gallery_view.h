#pragma once

#include "app/models/gallery/gallery_chrome_model.h"
#include "app/pages/gallery/gallery_chrome_bar.h"
#include "app/pages/gallery/gallery_pager_view.h"
#include "app/pages/gallery/gallery_shell.h"
#include "app/widgets/message/assets/gallery_handoff.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/gestures/gesture_area.h"
#include "vexo/src/media/media_flight.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <map>
#include <set>

namespace vexo {
class DismissCarrier;
} // namespace vexo

namespace tovik {

// What the gallery asks of whoever opened it.
struct GalleryViewHooks {
    // Closes the gallery (Back, Escape, a drag or fling towards dismissal).
    std::function<void()> dismiss;
    // Offers the playback speeds over the gallery, starting from `rate`; `chosen` runs with the
    // rate picked, never when the sheet is dismissed.
    std::function<void(double rate, std::function<void(double)> chosen)> chooseSpeed;
};

// The gallery's shell over the whole window: the backdrop fading as the page is dragged away,
// the drag-to-dismiss carrier around the pager, the chrome over it and, on top, the flight
// between the chat's tile and the central page.
class GalleryView final : public QWidget, public GalleryPagerShell {
public:
    GalleryView(GalleryArgs args, GalleryViewHooks hooks, QWidget* parent = nullptr);
    ~GalleryView() override;

    const GalleryArgs& args() const { return _args; }
    QWidget& shellWidget() override { return *this; }
    GalleryPagerView& pager() { return *_pager; }
    vexo::DismissCarrier& carrier() override { return *_carrier; }
    GalleryChromeBar& topBar() { return *_topBar; }
    GalleryChromeBar& footer() { return *_footer; }
    ChromeController& chrome() override { return _chrome; }
    const ChromeMotion& chromeMotion() const override { return _chromeMotion; }
    vexo::MediaFlight& flight() { return _flight; }
    vexo::ValueEmitter<int>& centralIndex() override { return _centralIndex; }
    vexo::ValueEmitter<double>& dragOffset() override { return _dragOffset; }
    vexo::ValueEmitter<bool>& zoomed() override { return _zoomed; }
    vexo::ValueEmitter<bool>& blockOuter() override { return _blockOuter; }
    int pointerCount() const override { return _pointerCount.value(); }
    // The flight's eased progress: the backdrop and the chrome fade with it.
    double flightProgress() const override { return _flight.progress(); }
    // Whether a route drives the flight; a gallery shown without one paints at rest.
    bool flightLive() const { return _flightLive; }
    // What the backdrop and everything over the media fade with: the flight's progress while a
    // route drives it, else 1.
    double flightOpacity() const override { return _flightLive ? _flight.progress() : 1.0; }
    void setFlightLive();
    // How a page paints its media at `media` (the page's coordinates) in this frame of the
    // flight: a central page is the flight's surface, which captures the media through
    // `paintMedia` (painting at the offset given) once `ready`; other pages paint themselves.
    vexo::SurfacePaint
    surfacePaint(QWidget& page, bool central, const QRectF& media, bool ready,
                 const std::function<void(QPainter&, QPointF)>& paintMedia) override;

    void dismiss() override;
    void chooseSpeed(double rate, std::function<void(double)> chosen) override;
    // Paints what lies under `rect` (this view's coordinates) without the chrome: the glass
    // panels blur it.
    void paintBackdropUnder(QPainter& painter, const QRectF& rect);
    // A blurred copy of what lies under `rect`, kept while nothing beneath changed.
    QImage glassBackdrop(const QRectF& rect) override;
    // Marks what lies beneath the glass as changed.
    void contentMoved() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    class FlightLayer;

    void layoutChildren();
    void rebuildChrome();
    void recomputeBlockOuter();

    GalleryArgs _args;
    GalleryViewHooks _hooks;
    vexo::ValueEmitter<int> _centralIndex;
    vexo::ValueEmitter<double> _dragOffset{0.0};
    vexo::ValueEmitter<bool> _zoomed{false};
    vexo::ValueEmitter<bool> _blockOuter{false};
    vexo::ValueEmitter<int> _pointerCount{0};
    std::set<int> _pointers;
    ChromeController _chrome;
    ChromeMotion _chromeMotion{_chrome};
    vexo::MediaFlight _flight;
    vexo::GestureArea _pointerWatch;
    GalleryPagerView* _pager = nullptr;
    vexo::DismissCarrier* _carrier = nullptr;
    GalleryChromeBar* _topBar = nullptr;
    GalleryChromeBar* _footer = nullptr;
    FlightLayer* _flightLayer = nullptr;
    bool _flightLive = false;
    std::map<std::pair<int, int>, QImage> _glass; // by the panel's position
    std::uint64_t _glassGeneration = 0;
    std::map<std::pair<int, int>, std::uint64_t> _glassGenerations;
    vexo::Unsubscribe _subscriptions;
};

} // namespace tovik
