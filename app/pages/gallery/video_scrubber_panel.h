#pragma once

#include "app/models/gallery/gallery_video_controls.h"
#include "vexo/src/core/emitter.h"

#include <QWidget>

#include <functional>

namespace tovik {

class GalleryShell;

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

} // namespace tovik
