#pragma once

#include "app/models/gallery/gallery_chrome_model.h"
#include "app/models/gallery/gallery_pager_model.h"
#include "app/models/gallery/gallery_video_controller.h"
#include "app/models/gallery/gallery_video_controls.h"
#include "app/widgets/message/assets/gallery_handoff.h"
#include "vexo/src/anim/animation_controller.h"
#include "vexo/src/core/timers.h"
#include "vexo/src/gestures/gesture_area.h"
#include "vexo/src/gestures/recognizers.h"
#include "vexo/src/navi/screen.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {
class ReaderSpot;
} // namespace vexo

namespace tovik {

class GalleryShell;
class SheetTransition;

// The 50 px disc in the middle of a video page: play, pause, the spinning ring while the
// download's length is unknown, its progress ring once it is known. A change of state
// cross-fades over 200 ms while the content blurs towards hidden. Takes no input itself.
class VideoStatusDisc final : public QWidget {
public:
    static constexpr double kSize = 50;
    static constexpr std::chrono::milliseconds kFade{200};

    explicit VideoStatusDisc(QWidget* parent);
    ~VideoStatusDisc() override;

    void setStatus(CenterStatusState state, std::optional<double> progress);
    CenterStatusState status() const { return _state; }
    // What the whole disc fades with (the gallery's flight); none: fully shown.
    std::function<double()> opacity;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintState(QPainter& painter, CenterStatusState state) const;
    void syncSpin();

    CenterStatusState _state = CenterStatusState::hidden;
    CenterStatusState _previous = CenterStatusState::hidden;
    std::optional<double> _progress;
    vexo::AnimationController _fade{kFade, 1.0};
    vexo::AnimationController _blur{kFade, 1.0};
    double _spin = 0;
    vexo::TimerPtr _spinTicker;
    std::chrono::microseconds _spinStart{0};
};

// The scrubber panel: elapsed time, the seek bar with its buffered ranges and remaining time on
// glass; collapsed, a 3.2 px line on the bottom edge. Dragging the bar seeks as it moves; with
// the keyboard focus Left and Right seek 5 s back and on. Assistive technology reads it as a
// slider over the video's length in seconds.
class VideoScrubberPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr double kHeight = 44;
    static constexpr double kPadding = 12;
    static constexpr double kLabelWidth = 60;
    static constexpr VideoMillis kKeyStep{5000};

    VideoScrubberPanel(GalleryVideoController& video, GalleryShell& shell,
                       std::function<double()> collapse, QWidget* parent);
    ~VideoScrubberPanel() override;

    ScrubDrag& drag() { return _drag; }
    // The bar's box in this panel.
    QRectF barRect() const;
    // Where the bar shows the video now: the drag's place while one runs.
    VideoMillis shownPosition() const;
    VideoMillis duration() const;
    // Seeks to `at`, or by `step` from the shown place, within the video.
    void seekTo(VideoMillis at);
    void seekBy(VideoMillis step);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    double collapse() const;

    GalleryVideoController& _video;
    GalleryShell& _shell;
    std::function<double()> _collapse;
    ScrubDrag _drag;
    vexo::Unsubscribe _subscription;
};

// The row under the scrubber: Share and Edit on the left, the pill with picture-in-picture and
// the speed in the middle, Delete on the right; each on glass.
class VideoActionRow final : public QWidget {
public:
    struct Hooks {
        std::function<void()> share;
        std::function<void()> edit;
        std::function<void()> pictureInPicture;
        std::function<void()> remove;
        std::function<void()> speed;
    };

    VideoActionRow(GalleryVideoController& video, GalleryShell& shell, Hooks hooks,
                   QWidget* parent);
    ~VideoActionRow() override;

    VideoActionRowLayout rowLayout() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Places the buttons (which take the clicks and announce themselves) on the painted ones.
    void placeButtons();
    // Words the buttons' names in the current language; Speed says a rate other than 1x.
    void nameButtons();

    GalleryVideoController& _video;
    GalleryShell& _shell;
    Hooks _hooks;
    QWidget* _share = nullptr;
    QWidget* _edit = nullptr;
    QWidget* _pictureInPicture = nullptr;
    QWidget* _speed = nullptr;
    QWidget* _remove = nullptr;
    vexo::Unsubscribe _subscription;
};

// The four speeds on a sheet; its result is the chosen rate. The barrier, Escape and back close
// it without one.
class VideoSpeedSheet final : public vexo::ResultScreen<double> {
public:
    static constexpr double kRates[] = {0.5, 1.0, 1.5, 2.0};

    explicit VideoSpeedSheet(double current);
    ~VideoSpeedSheet() override;

    double current() const { return _current; }
    // The rows as built, in order; empty before the router showed the sheet.
    std::vector<QWidget*> rows() const;

    QWidget* buildPresenter(QWidget* parent) override;
    vexo::TransitionFrame buildTransition(const vexo::ScreenSlot& slot) const override;
    std::chrono::milliseconds transitionDuration() const override;
    bool closesOnEscape() const override { return true; }

private:
    double _current;
    QPointer<QWidget> _content;
    QPointer<SheetTransition> _sheet;
};

// One video of the gallery: its frames once the file is here (the tile's picture until then, or
// the error), the status disc, and the footer controls that hide with the chrome while it plays.
class GalleryVideoPage final : public QWidget {
public:
    GalleryVideoPage(const GalleryItem& item, std::shared_ptr<GalleryItemController> controller,
                     GalleryShell& shell, QWidget* parent);
    ~GalleryVideoPage() override;

    GalleryVideoController& video() { return *_video; }
    GalleryVideoPageModel& model() { return *_model; }
    VideoStatusDisc& disc() { return *_disc; }
    VideoScrubberPanel& scrubber() { return *_scrubber; }
    VideoActionRow& actionRow() { return *_row; }
    QWidget* videoView() const { return _view; }
    void setParallax(double parallax);
    QRectF discRect() const;
    QRectF mediaRect() const;
    // Paints what the page shows, at `offset` (the glass panels' backdrop).
    void paintMedia(QPainter& painter, QPointF offset) const;
    // Space: play or pause as the disc would.
    void togglePlay();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    void placeFooter();
    void chooseSpeed();
    // Keeps the player's view hidden while the flight draws the media in its place.
    void followFlight(bool selfPainted);
    // The keyboard's place on one of the page's controls keeps them shown, as a scrub does.
    void followFocus(QWidget* now);

    GalleryItem _item;
    GalleryShell& _shell;
    std::shared_ptr<GalleryItemController> _controller;
    std::unique_ptr<GalleryVideoController> _video;
    std::unique_ptr<GalleryVideoPageModel> _model;
    // The footer's own show and hide, following the auto-hide.
    ChromeController _controls;
    ChromeMotion _controlsMotion{_controls};
    QPointer<QWidget> _view;
    VideoStatusDisc* _disc = nullptr;
    // Where the keyboard and assistive technology reach the disc's Play or Pause.
    vexo::ReaderSpot* _discSpot = nullptr;
    VideoScrubberPanel* _scrubber = nullptr;
    VideoActionRow* _row = nullptr;
    QImage _still;
    vexo::GestureArea _area;
    vexo::TapRecognizer _tap;
    QPointF _tapUpAt;
    double _parallax = 0;
    bool _flightCovers = false;
    bool _focusHolds = false;
    vexo::Unsubscribe _subscriptions;
};

} // namespace tovik
