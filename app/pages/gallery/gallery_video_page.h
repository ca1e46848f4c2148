#pragma once

#include "app/models/gallery/gallery_chrome_model.h"
#include "app/models/gallery/gallery_pager_model.h"
#include "app/models/gallery/gallery_video_controller.h"
#include "app/models/gallery/gallery_video_controls.h"
#include "app/models/gallery/gallery_video_page_model.h"
#include "app/pages/gallery/video_action_row.h"
#include "app/pages/gallery/video_scrubber_panel.h"
#include "app/pages/gallery/video_status_disc.h"
#include "app/widgets/image_slot.h"
#include "app/widgets/message/assets/gallery_handoff.h"
#include "app/widgets/message/assets/inline_preview.h"
#include "vexo/src/gestures/gesture_area.h"
#include "vexo/src/gestures/recognizers.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace vexo {
class ReaderSpot;
} // namespace vexo

namespace tovik {

class GalleryShell;

// One video of the gallery: its frames once the file is here (until then the tile's picture, or,
// when the tile is not built, the thumbnail over the blurred inline preview; or the error), the
// status disc, and the footer controls that hide with the chrome while it plays.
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
    // Before the first frame, without the tile's picture: the thumbnail over the blurred
    // preview in `box`, or the video glyph when there is neither.
    void paintPoster(QPainter& painter, const QRectF& box) const;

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
    mutable InlinePreviewPainter _preview;
    ImageSlot _thumb;
    vexo::GestureArea _area;
    vexo::TapRecognizer _tap;
    QPointF _tapUpAt;
    double _parallax = 0;
    bool _flightCovers = false;
    bool _focusHolds = false;
    vexo::Unsubscribe _subscriptions;
};

} // namespace tovik
