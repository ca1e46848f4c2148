/*
 * Computes what the video controls show and where, without painting: the centre status, the texts,
 * the scrubber's shape and the action row's rectangles. Apart from `ScrubDrag`, these are
 * functions of their arguments. `ScrubDrag` carries a position and the time of the last seek from
 * press to release, and turns pointer positions into media times with the same helper throughout.
 */
#include "app/models/gallery/gallery_video_controls.h"

#include "app/l10n/app_localizations.h"
#include "app/models/assets/asset_metrics.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/time_context.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tovik {
namespace {

constexpr double kButton = 44;
constexpr double kWideSpeedButton = 66;
constexpr double kClusterGap = 8;
constexpr double kRateTolerance = 0.05;
constexpr double kBarThickness = 8;
constexpr double kCollapsedThickness = 3.2;
constexpr double kKnobRadius = 7;
constexpr double kCollapsedPlayedOpacity = 0.45;

// Scales the colour's own alpha instead of replacing it: an alpha of 0.5 with factor 0.45 becomes
// 0.225.
QColor faded(QColor color, double factor) {
    color.setAlphaF(std::clamp(color.alphaF() * factor, 0.0, 1.0));
    return color;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Centre status and words

CenterStatusState resolveCenterStatus(bool central, PlayerState state,
                                      std::optional<double> loadingProgress, bool chromeVisible) {
    if (!central) {
        return CenterStatusState::hidden;
    }
    switch (state) {
    case PlayerState::errored:
    case PlayerState::idle:
        return CenterStatusState::hidden;
    case PlayerState::loading:
        // A known fraction shows progress. Without one, as before the length is known, the wait
        // shows as buffering.
        return loadingProgress ? CenterStatusState::progress : CenterStatusState::buffering;
    case PlayerState::playing:
        // While playing, the pause button follows the chrome; a ready or paused video offers play
        // even with the chrome hidden.
        return chromeVisible ? CenterStatusState::pause : CenterStatusState::hidden;
    case PlayerState::ready:
    case PlayerState::paused:
        return CenterStatusState::play;
    }
    return CenterStatusState::hidden;
}

QString galleryVideoErrorText(const AppLocalizations& texts, const std::optional<QString>& error) {
    using Wording = QString (AppLocalizations::*)() const;
    // Pairs each stored error with the method that words it, so the text follows the `texts`
    // passed in and not the language at the time of the error.
    static const std::array<std::pair<const QString*, Wording>, 4> kKnown{{
        {&video_errors::cancelled, &AppLocalizations::galleryVideoDownloadCancelled},
        {&video_errors::failed, &AppLocalizations::galleryVideoDownloadFailed},
        {&video_errors::missing, &AppLocalizations::galleryVideoMissingFromCache},
        {&video_errors::player, &AppLocalizations::galleryVideoPlayerError},
    }};
    for (const auto& [value, wording] : kKnown) {
        if (error == *value) {
            return (texts.*wording)();
        }
    }
    // Reached without an error and for texts outside the table, such as a player's own
    // description.
    return texts.galleryVideoUnavailable();
}

QString formatRemaining(VideoMillis position, VideoMillis duration) {
    const VideoMillis left = duration - position;
    // A position past the end counts as zero left: 12000 ms of 10000 gives zero, not a second
    // minus sign.
    return u'-' + formatMediaDuration(left > VideoMillis{0} ? left : VideoMillis{0});
}

QString formatRateLabel(double rate) {
    // Rounded to one decimal before the ending is cut, so 1.5 gives "1.5x" while 2.0 and 1.96 both
    // give "2x".
    QString text = QString::number(rate, 'f', 1);
    if (text.endsWith(QLatin1String(".0"))) {
        text.chop(2);
    }
    return text + u'x';
}

bool speedShowsRate(double rate) {
    // Rates close to normal count as normal: 1.04 shows no rate, 1.1 does.
    return std::abs(rate - 1.0) > kRateTolerance;
}

double speedButtonWidth(double rate) {
    return speedShowsRate(rate) ? kWideSpeedButton : kButton;
}

VideoMillis scrubPositionFromX(double x, double width, VideoMillis duration) {
    // Written as a negation so that a NaN width is caught as well as zero and negative ones.
    if (!(width > 0)) {
        return VideoMillis{0};
    }
    // Pointers may leave the bar during a drag. At width 300 and 10000 ms, x = 150 gives 5000 ms
    // and x = -20 gives 0.
    const double clamped = std::clamp(x, 0.0, width);
    return VideoMillis{std::llround(static_cast<double>(duration.count()) * clamped / width)};
}

// ---------------------------------------------------------------------------------------------
// Scrub drag

void ScrubDrag::down(double x, double width, VideoMillis duration) {
    // The press itself seeks, so a tap without movement also jumps. Its time is then recorded,
    // which makes the first moves wait for the interval.
    _position = scrubPositionFromX(x, width, duration);
    if (seek) {
        seek(*_position);
    }
    _lastSeek = vexo::clock().monotonic();
    if (onStart) {
        onStart();
    }
}

void ScrubDrag::update(double x, double width, VideoMillis duration) {
    _position = scrubPositionFromX(x, width, duration);
    const auto now = vexo::clock().monotonic();
    // The position follows each move, but seeks are spaced by the interval so that the player is
    // not flooded.
    if (now - _lastSeek >= kSeekInterval) {
        if (seek) {
            seek(*_position);
        }
        _lastSeek = now;
    }
}

void ScrubDrag::end() {
    // Seeks to the last position, since the interval may have held back the final move. It is
    // cleared first, so callbacks already find the drag over.
    const std::optional<VideoMillis> last = std::exchange(_position, std::nullopt);
    if (last && seek) {
        seek(*last);
    }
    _lastSeek = {};
    if (onEnd) {
        onEnd();
    }
}

void ScrubDrag::cancel() {
    // No final seek is made, and seeks already sent are not undone.
    _position.reset();
    _lastSeek = {};
    if (onEnd) {
        onEnd();
    }
}

// ---------------------------------------------------------------------------------------------
// Scrubber shape

ScrubberShape scrubberShape(QSizeF size, const ScrubberInputs& inputs) {
    const double t = std::clamp(inputs.collapse, 0.0, 1.0);
    const double w = size.width();
    const double h = size.height();
    const double thickness = kBarThickness + (kCollapsedThickness - kBarThickness) * t;
    const double half = thickness / 2;
    // Moves the bar from the middle to the bottom edge as it thins. At height 20, t = 0 gives
    // thickness 8 and centre 10; t = 1 gives 3.2 and 18.4, so the bar ends exactly at 20.
    const double centre = h / 2 + ((h - half) - h / 2) * t;

    ScrubberShape shape;
    shape.track = QRectF(0, centre - half, w, thickness);
    shape.radius = half;
    shape.trackColor = faded(inputs.track, 1 - t);
    shape.bufferedColor = faded(inputs.bufferedColor, 1 - t);
    // The track and buffered parts fade out entirely, while the played part keeps 0.45 of its
    // alpha when collapsed.
    shape.playedColor = faded(inputs.played, 1 - (1 - kCollapsedPlayedOpacity) * t);

    double playedX = 0;
    const auto duration = static_cast<double>(inputs.duration.count());
    // With no duration there is nothing to divide by: the played and buffered parts stay unset and
    // a knob would sit at the left end.
    if (inputs.duration >= VideoMillis{1}) {
        const double position =
            std::clamp(static_cast<double>(inputs.position.count()), 0.0, duration);
        playedX = position / duration * w;
        for (const GalleryDurationRange& range : inputs.buffered) {
            if (range.end <= range.start) {
                continue;
            }
            const double x0 = static_cast<double>(range.start.count()) / duration * w;
            const double x1 = static_cast<double>(range.end.count()) / duration * w;
            shape.buffered.emplace_back(x0, shape.track.top(), x1 - x0, thickness);
        }
        shape.played = QRectF(0, shape.track.top(), playedX, thickness);
    }
    // The knob shows only during a drag and in the first half of the collapse, shrinking from
    // radius 7 to just above 3.5 before it goes.
    if (inputs.dragging && t < 0.5) {
        shape.knob = QPointF(playedX, centre);
        shape.knobRadius = (1 - t) * kKnobRadius;
    }
    return shape;
}

// ---------------------------------------------------------------------------------------------
// Action row

VideoActionRowLayout layoutVideoActionRow(double width, bool share, bool edit, bool remove,
                                          double rate) {
    VideoActionRowLayout layout;
    double left = 0;
    if (share) {
        layout.share = QRectF(left, 0, kButton, kButton);
        left += kButton;
    }
    if (edit) {
        if (share) {
            left += kClusterGap;
        }
        layout.edit = QRectF(left, 0, kButton, kButton);
        left += kButton;
    }
    // An empty slot replaces the missing buttons, which keeps the pill in the middle of the row
    // when only the right slot is opposite.
    if (!share && !edit) {
        layout.leftSpacer = QRectF(0, 0, kButton, kButton);
        left = kButton;
    }
    const QRectF right(width - kButton, 0, kButton, kButton);
    if (remove) {
        layout.remove = right;
    } else {
        layout.rightSpacer = right;
    }
    const double pillWidth = kButton + speedButtonWidth(rate);
    // Centres the pill between the left cluster and the right slot. At width 360 with share and
    // edit, the cluster ends at 96 and the pill is 88 wide, so the gap is 66 and the pill spans
    // 162 to 250. A shown rate widens it to 110 and the gap becomes 55.
    const double gap = (width - left - pillWidth - kButton) / 2;
    layout.pill = QRectF(left + gap, 0, pillWidth, kButton);
    layout.pictureInPicture = QRectF(layout.pill.left(), 0, kButton, kButton);
    layout.speed = QRectF(layout.pill.left() + kButton, 0, speedButtonWidth(rate), kButton);
    return layout;
}

} // namespace tovik
