#pragma once

#include "app/models/gallery/gallery_chrome_model.h"
#include "app/models/gallery/gallery_pager_model.h"
#include "app/models/gallery/progressive_image_model.h"
#include "app/models/gallery/zoom_pan_model.h"
#include "app/pages/gallery/gallery_shell.h"
#include "app/pages/gallery/gallery_video_page.h"
#include "app/widgets/message/assets/gallery_handoff.h"
#include "app/widgets/message/assets/inline_preview.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/gestures/gesture_area.h"
#include "vexo/src/gestures/recognizers.h"
#include "vexo/src/media/media_flight.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace vexo {
class DismissCarrier;
class ReaderSpot;
} // namespace vexo

namespace tovik {

class GalleryView;

// One photo of the gallery: the picture improving from its blurred preview to the full one,
// zoomed and panned by pinches, Ctrl+wheel, double clicks and drags; a click toggles the chrome
// and one near a side turns the page. The central page is the flight's surface.
class GalleryPhotoPage final : public QWidget {
public:
    GalleryPhotoPage(const GalleryItem& item, std::shared_ptr<GalleryItemController> controller,
                     GalleryView& shell, QWidget* parent);
    ~GalleryPhotoPage() override;

    ZoomPanModel& zoom() { return _zoom; }
    const ProgressiveImageModel& image() const { return _image; }
    const GalleryItemController& controller() const { return *_controller; }
    void setParallax(double parallax);
    // The picture's rectangle in this page, as zoomed now.
    QRectF mediaRect() const;
    // Paints the picture as shown, with `offset` added (the glass panels' backdrop, captures).
    void paintMedia(QPainter& painter, QPointF offset) const;
    // Whether the best frame so far has its picture.
    bool ready() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onFrame(const PhotoFrame& frame);
    void publish();
    void tapped();
    void paintLayer(QPainter& painter, const ProgressiveLayer& layer, const QRectF& rect) const;

    GalleryView& _shell;
    std::shared_ptr<GalleryItemController> _controller;
    ZoomPanModel _zoom;
    ProgressiveImageModel _image;
    std::unique_ptr<PhotoFrameStream> _stream;
    mutable InlinePreviewPainter _preview;
    bool _hasPreview = false;
    vexo::GestureArea _area;
    vexo::ScaleRecognizer _scale;
    vexo::TapRecognizer _tap;
    QPointF _tapUpAt;
    double _parallax = 0;
    vexo::Unsubscribe _subscriptions;
};

// The pages side by side, a 40 px gap between neighbours, the content lagging 16 % behind its
// slot; at most the three pages around the centre are alive. Drags, swipes, wheel notches and
// the pages' own hand-overs turn them.
class GalleryPagerView final : public QWidget {
public:
    GalleryPagerView(GalleryView& shell, const std::vector<GalleryItem>& items, int startIndex,
                     QWidget* parent);
    ~GalleryPagerView() override;

    GalleryPagerModel& model() { return _model; }
    QWidget* pageAt(int index) const;
    GalleryPhotoPage* photoAt(int index) const;
    GalleryVideoPage* videoAt(int index) const;
    // The live pages' indices, in order.
    std::vector<int> livePages() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();

    GalleryView& _shell;
    const std::vector<GalleryItem>& _items;
    GalleryPagerModel _model;
    std::map<int, QPointer<QWidget>> _pages;
    vexo::GestureArea _area;
    vexo::DragRecognizer _drag{vexo::DragAxis::horizontal};
    vexo::Unsubscribe _subscriptions;
};

// The gallery's bars: the top bar (Back, the glass pill with the title and the subtitle, More)
// and the footer with the caption and, for a photo the chat lets the user edit, the Edit button
// centred under it; faded and slid by the chrome's motion.
class GalleryChromeBar final : public QWidget {
public:
    enum class Edge { top, bottom };
    GalleryChromeBar(Edge edge, GalleryView& shell, QWidget* parent);

    void setTopBar(std::optional<GalleryTopBar> bar);
    void setFooter(std::optional<GalleryFooter> footer);
    const std::optional<GalleryTopBar>& topBar() const { return _top; }
    const std::optional<GalleryFooter>& footer() const { return _footer; }
    // Where the controls sit, in the bar.
    QRectF backRect() const;
    QRectF moreRect() const;
    QRectF pillRect() const;
    // The footer's Edit button; empty when the footer has none.
    QRectF editRect() const;
    // Lays the bar out over the gallery of `size` with its current shift.
    void place(QSize size);
    double opacity() const;
    // How far a caption too tall for its box is scrolled up, in pixels.
    double captionScroll() const { return _captionScroll; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    double barHeight(double width) const;
    double captionHeight(double width) const;
    double captionScrollRange() const;
    bool hasCaption() const;
    bool hasEdit() const;
    // The caption's box in the footer: its text, clipped to the largest box.
    double captionBoxHeight(double width) const;
    void paintGlass(QPainter& painter, const QRectF& rect) const;

    Edge _edge;
    GalleryView& _shell;
    std::optional<GalleryTopBar> _top;
    std::optional<GalleryFooter> _footer;
    double _captionScroll = 0;
    bool _editPressed = false;
    // Where the keyboard and assistive technology reach the painted controls.
    vexo::ReaderSpot* _backSpot = nullptr;
    vexo::ReaderSpot* _moreSpot = nullptr;
    vexo::ReaderSpot* _pillSpot = nullptr;
    vexo::ReaderSpot* _editSpot = nullptr;
};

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
class GalleryView final : public QWidget, public GalleryShell {
public:
    GalleryView(GalleryArgs args, GalleryViewHooks hooks, QWidget* parent = nullptr);
    ~GalleryView() override;

    const GalleryArgs& args() const { return _args; }
    QWidget& shellWidget() override { return *this; }
    GalleryPagerView& pager() { return *_pager; }
    vexo::DismissCarrier& carrier() { return *_carrier; }
    GalleryChromeBar& topBar() { return *_topBar; }
    GalleryChromeBar& footer() { return *_footer; }
    ChromeController& chrome() override { return _chrome; }
    const ChromeMotion& chromeMotion() const { return _chromeMotion; }
    vexo::MediaFlight& flight() { return _flight; }
    vexo::ValueEmitter<int>& centralIndex() { return _centralIndex; }
    vexo::ValueEmitter<double>& dragOffset() override { return _dragOffset; }
    vexo::ValueEmitter<bool>& zoomed() { return _zoomed; }
    vexo::ValueEmitter<bool>& blockOuter() { return _blockOuter; }
    int pointerCount() const { return _pointerCount.value(); }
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

    void dismiss();
    void chooseSpeed(double rate, std::function<void(double)> chosen) override;
    // Paints what lies under `rect` (this view's coordinates) without the chrome: the glass
    // panels blur it.
    void paintBackdropUnder(QPainter& painter, const QRectF& rect);
    // A blurred copy of what lies under `rect`, kept while nothing beneath changed.
    QImage glassBackdrop(const QRectF& rect) override;
    // Marks what lies beneath the glass as changed.
    void contentMoved();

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
