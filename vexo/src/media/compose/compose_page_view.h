#pragma once

#include "vexo/src/core/emitter.h"
#include "vexo/src/core/timers.h"
#include "vexo/src/gestures/gesture_area.h"
#include "vexo/src/gestures/recognizers.h"
#include "vexo/src/media/compose/compose_close_flight.h"
#include "vexo/src/media/compose/compose_page_model.h"
#include "vexo/src/media/compose/trim_scrubber_view.h"
#include "vexo/src/media/media_flight.h"

#include <QImage>
#include <QTransform>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vexo {

class ComposeCloseButton;
class ComposeFlightLayer;
class ComposeEntry;
class ComposeVideoPreview;

// What the compose page's content asks of its screen.
struct ComposePageActions {
    std::function<void()> submit;
    std::function<void()> cancel;
    // The tools for the item in view; no `draw` leaves the Draw command dimmed.
    std::function<void()> crop;
    std::function<void()> draw;
    // The close flight's frame now; none unless the page closes after a send.
    std::function<std::optional<ComposeCloseFrame>()> closeFrame;
    // The flight between the picker's tile and the page, while there is one.
    std::function<MediaFlight*()> tileFlight;
    // What the backdrop and the bars fade with while the tile flight runs.
    std::function<double()> chromeOpacity;
};

// The compose page's content: the item in view, the close button and the bottom strip (page
// dots, the trim track of a video, the caption, the tool commands, Confirm for an avatar).
// Its media takes the pointers of the gesture layer: one pointer turns the pages or pulls the
// page away, or pans a zoomed photo; two fingers, a touchpad pinch and Ctrl+wheel zoom a photo;
// a tap plays or pauses a video. Enter sends and Left and Right move between the items.
class ComposePageView final : public QWidget {
public:
    ComposePageView(ComposePageModel& model, ComposePageActions actions, QWidget* parent);
    ~ComposePageView() override;

    // Where the item in view shows its picture now, with the picture; none while it shows none.
    std::optional<std::pair<QRectF, QImage>> shownPicture() const;
    // Places the item between the bars again (a tool that covered the page placed it in its own).
    void publishFit();
    // From now on the flight paints the picture: the bars and the player go.
    void handOverToFlight(QImage picture);
    // A step of the tile flight: the picture moves, the backdrop and the bars fade with it.
    void followTileFlight();
    double dismissOffset() const { return _dismissOffset; }
    // How far a page turn has moved the item in view sideways.
    double pageOffset() const { return _pageOffset; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The keys are the page's from the moment it shows (Enter sends, Escape closes), not those
    // of a field left under it, such as the chat's composer the picture was pasted into.
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // What the pointers on the media are doing, decided once they have moved far enough.
    enum class PointerMotion { undecided, paging, dismissing, zooming, ignored };
    struct PointerGesture {
        QPointF start; // the focal point where the gesture started
        QPointF last;
        PointerMotion motion = PointerMotion::undecided;
        // The photo's zoom when the gesture started, which its scale multiplies.
        double zoomFrom = 1.0;
    };
    // 1000 px/s, as the gallery's drag to dismiss.
    static constexpr double kDismissFlingPxPerS = 1000;
    static constexpr double kMinZoom = 0.8;
    static constexpr double kMaxZoom = 4.0;
    static constexpr double kPageSlop = 8;
    static constexpr double kPageFlingPxPerS = 500;
    // A page turn let go slides on to its place over this long.
    static constexpr std::chrono::milliseconds kPageSettle{250};

    // The pointer and the keys (compose_page_input.cpp).
    void takePointers();
    // With several items a sideways drag (or swipe) turns the page: the item follows the
    // pointer with its neighbour beside it, and on release the neighbour comes when the drag
    // went past a quarter of the width or was flung; otherwise the item settles back. Up or
    // down the page follows the pointer, to be let go past a quarter or flung. Two pointers (or
    // a zoomed photo under one) zoom and pan the photo instead.
    void followPointers(const ScaleUpdateDetails& details);
    void decideMotion(const ScaleUpdateDetails& details);
    // A page turn or a dismiss drag under way gives way to a second finger: it settles back.
    void abandonMotion();
    // `velocity` in pixels a second.
    void letGoPointers(QPointF velocity);
    // While dragged up or down the media area follows the pointer and shrinks towards its top
    // centre, by up to a tenth at a quarter of the height.
    void setDismissOffset(double offset);
    // A drag let go before it closes the page springs back to its place (as the gallery's drag
    // to dismiss does), from `velocity` pixels a second.
    void springDismissBack(double velocity);
    QTransform dismissTransform() const;
    // Moves the photo's viewer by `pan`, then scales it about `at` to `zoom`, kept between 0.8
    // and 4 times; zoomed in it stays on the photo, at or below 1 it is centred.
    void moveViewer(QPointF pan, double zoom, QPointF at);
    bool canPage() const;
    // Past the first or the last item the page gives way at a third of the drag.
    double resisted(double dx) const;
    void setPageOffset(double offset);
    // Slides the page turn let go to its end: the neighbour `step` away in view (none: back),
    // then makes it the item in view.
    void settlePage(int step);
    // Runs `step` with the seconds since its first frame in every frame until it answers true,
    // then `end`; a press (or a newer motion) cuts it short by running `end` at once.
    void runSettle(std::function<bool(double seconds)> step, std::function<void()> end);
    void finishSettle();
    // `viewer` moved as little as needed for the zoomed photo to cover the fit rect along each
    // side where it is larger than it (and to be centred along one where it is not).
    QTransform keptOnPhoto(ComposeEntry& entry, QTransform viewer) const;
    // The neighbours' pictures are decoded as soon as a page turn starts.
    void prepareNeighbours();
    // A tap on the media: a playing video pauses, a paused one plays from its disc.
    void tapMedia(QPointF at);

    // What shows and how it is drawn.
    // A neighbour's picture (its output once edited) fitted into the item's rect, `dx` aside.
    void paintNeighbour(QPainter& painter, ComposeEntry& neighbour, double dx) const;
    static bool showsTrackFor(ComposeEntry& entry);
    bool showsOutput(ComposeEntry& entry) const;
    const QImage& shownImage(ComposeEntry& entry) const;
    QTransform pictureTransform(ComposeEntry& entry) const;
    // The picture covering the flight's rectangle, its corners rounded as a bubble's tile.
    void paintFlight(QPainter& painter, const ComposeCloseFrame& frame) const;

    // The item in view as the tile flight's surface: where it shows (with the page's drag),
    // whether its picture is there yet (until then, where its content will be fitted) and, once
    // it is, a copy at the size shown.
    struct MediaShown {
        QRectF rect;
        bool ready = false;
        std::function<QImage()> capture;
    };
    std::optional<MediaShown> mediaShown() const;
    // How the item in view paints in this frame of the tile flight; the player shows only while
    // the page paints itself.
    SurfacePaint paintAsSurface();
    // The close button and the strip fade in and out with the tile flight.
    void fadeChrome();
    void showCurrent();
    void entryChanged();
    // The output of an edited photo, once rendered.
    QCoro::Task<void> watchOutput(ComposeEntry& entry);
    void rebuildVideo();
    void rebuildStrip();
    void layoutParts();
    // The player fitted into the item's rect, moved along while a page turn drags it.
    void placeVideo();

    ComposePageModel& _model;
    ComposePageActions _actions;
    ComposeCloseButton* _close = nullptr;
    ComposeFlightLayer* _flightLayer = nullptr;
    QWidget* _strip = nullptr;
    ComposeVideoPreview* _videoView = nullptr;
    bool _hasVideoView = false;
    bool _showsTrack = false;
    FilmstripFrames _frames;
    std::unique_ptr<TrimScrubberModel> _scrubberModel;
    std::optional<QImage> _output;
    QImage _flying;
    bool _handedOver = false;
    ScaleRecognizer _pointers;
    TapRecognizer _tap;
    GestureArea _area;
    std::optional<PointerGesture> _gesture;
    double _pageOffset = 0;
    double _dismissOffset = 0;
    // The spring of a dismiss drag let go, or the slide of a page turn, while either runs.
    TimerPtr _settleFrames;
    // Where the running motion ends, to be reached at once when a press cuts it short.
    std::function<void()> _settleEnd;
    struct EntryListeners {
        ListenerId change;
        ListenerId camera;
        ListenerId viewer;
    };
    ListenerId _indexListener{};
    std::vector<EntryListeners> _entryListeners;
};

} // namespace vexo
