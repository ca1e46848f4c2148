#pragma once

#include "app/models/gallery/gallery_video_controller.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace tovik {

class AppLocalizations;

// The disc in the middle of a video page.
enum class CenterStatusState { hidden, play, pause, buffering, progress };

CenterStatusState resolveCenterStatus(bool central, PlayerState state,
                                      std::optional<double> loadingProgress, bool chromeVisible);

// A video's error in the current language: the known ones by name, anything else as "video
// unavailable", never a raw exception text.
QString galleryVideoErrorText(const AppLocalizations& texts, const std::optional<QString>& error);

// The time left (in the bubbles' duration text), "-0:00" at or past the end.
QString formatRemaining(VideoMillis position, VideoMillis duration);
// 0.5x, 1x, 1.5x, 2x.
QString formatRateLabel(double rate);

// The speed button reads its rate beside the icon only away from 1×.
bool speedShowsRate(double rate);
double speedButtonWidth(double rate);

// The scrubber's position under `x` in a bar `width` wide, in whole milliseconds.
VideoMillis scrubPositionFromX(double x, double width, VideoMillis duration);

// A drag of the scrubber: a seek on touch-down, at most one per 33 ms while it moves (by the
// injectable clock), one on release to the last position, none on cancel.
class ScrubDrag {
public:
    static constexpr std::chrono::microseconds kSeekInterval{33'000};

    std::function<void(VideoMillis position)> seek;
    std::function<void()> onStart;
    std::function<void()> onEnd;

    const std::optional<VideoMillis>& position() const { return _position; }
    bool dragging() const { return _position.has_value(); }

    void down(double x, double width, VideoMillis duration);
    void update(double x, double width, VideoMillis duration);
    void end();
    void cancel();

private:
    std::optional<VideoMillis> _position;
    std::chrono::microseconds _lastSeek{0};
};

// The scrubber's painted parts in a box of `size` at collapse amount `t` (0 expanded, 1
// collapsed): the bar moves from the middle to the bottom edge and thins from 8 to 3.2.
struct ScrubberShape {
    QRectF track;
    double radius = 0;
    QColor trackColor;
    QColor bufferedColor;
    QColor playedColor;
    // Empty when the duration is not known.
    std::vector<QRectF> buffered;
    std::optional<QRectF> played;
    std::optional<QPointF> knob;
    double knobRadius = 0;
};

struct ScrubberInputs {
    VideoMillis position{0};
    VideoMillis duration{0};
    std::vector<GalleryDurationRange> buffered;
    bool dragging = false;
    double collapse = 0;
    QColor track;
    QColor bufferedColor;
    QColor played;
};

ScrubberShape scrubberShape(QSizeF size, const ScrubberInputs& inputs);

// The action row's places in a row `width` wide: the left cluster (share, edit or a 44 px
// spacer), the centre pill (picture in picture, speed) and the right side (delete or a spacer).
struct VideoActionRowLayout {
    std::optional<QRectF> share;
    std::optional<QRectF> edit;
    QRectF pill;
    QRectF pictureInPicture;
    QRectF speed;
    std::optional<QRectF> remove;
    // Where a spacer keeps the pill centred.
    std::optional<QRectF> leftSpacer;
    std::optional<QRectF> rightSpacer;
};

VideoActionRowLayout layoutVideoActionRow(double width, bool share, bool edit, bool remove,
                                          double rate);

} // namespace tovik
