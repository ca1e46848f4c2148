/*
 * Shows a mark beside one or two lines of text that describe the link state, and offers a tap
 * while reconnecting or disconnected. setState() stores the state and then brings the countdown
 * timer, tap handler, spinner and texts into line with it. The timer refreshes the lines each
 * second, while the spinner's frame callback only repaints. The size hints and paintContent()
 * share rowWidth() and the text line heights, so measuring and painting agree.
 */
#include "app/widgets/connection_status.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/progress_ring.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/ui/lifetime.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

constexpr double kStatusRadius = 16;
constexpr double kHorizontalPadding = 8;
constexpr double kMarkGap = 6;
constexpr double kStatusSpinnerSide = 14;
constexpr double kStatusSpinnerStroke = 2;
constexpr double kStatusGlyphSize = 16;
constexpr auto kCountdownPeriod = std::chrono::seconds(1);

// Also guards the dereference of nextRetryAt in secondLine(): the countdown line exists only when
// there is a time to count to.
bool countdownWanted(const LinkState& state) {
    return state.phase == LinkPhase::reconnecting && state.nextRetryAt.has_value();
}

} // namespace

// The division drops the fraction: 1999 ms left gives 1, 999 ms gives 0, and a time already past
// gives 0.
int secondsUntilRetry(const QDateTime& retryAt, const QDateTime& now) {
    const qint64 ms = now.msecsTo(retryAt);
    return ms <= 0 ? 0 : static_cast<int>(ms / 1000);
}

ConnectionStatusTitle::ConnectionStatusTitle(QWidget* parent) : Pressable(parent) {
    setShape(RoundedRectBorder{kStatusRadius});
    _first.setStyle(designText().headline);
    _first.setMaxLines(1);
    _second.setStyle(designText().footnote);
    _second.setMaxLines(1);
    // Runs after the styles are set, and fills both lines, so the title has a complete state
    // before the first call from outside.
    setState(LinkState::connecting());
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { refreshLines(); }),
                    vexo::lifetimeOf(*this));
}

ConnectionStatusTitle::~ConnectionStatusTitle() = default;

void ConnectionStatusTitle::setState(const LinkState& state) {
    // Stored first, because each step below reads _state rather than the argument.
    _state = state;
    syncCountdown();
    syncTap();
    syncSpinner();
    refreshLines();
}

void ConnectionStatusTitle::setColor(const QColor& color) {
    _color = color;
    update();
}

void ConnectionStatusTitle::setOnReconnect(std::function<void()> reconnect) {
    _reconnect = std::move(reconnect);
    syncTap();
}

bool ConnectionStatusTitle::isTappable() const {
    return _state.phase == LinkPhase::reconnecting || _state.phase == LinkPhase::disconnected;
}

QString ConnectionStatusTitle::firstLine() const {
    const auto& texts = l10n();
    switch (_state.phase) {
    case LinkPhase::reconnecting:
        return texts.reconnecting();
    case LinkPhase::disconnected:
        return texts.offline();
    case LinkPhase::connecting:
    case LinkPhase::connected:
        break;
    }
    return texts.connecting();
}

std::optional<QString> ConnectionStatusTitle::secondLine() const {
    if (!countdownWanted(_state)) {
        return std::nullopt;
    }
    return l10n().reconnectAttempt(_state.attempt,
                                   secondsUntilRetry(*_state.nextRetryAt, vexo::clock().now()));
}

void ConnectionStatusTitle::syncCountdown() {
    if (!countdownWanted(_state)) {
        _countdown.reset();
        return;
    }
    // A running timer is kept when the state changes, so its one-second rhythm is not restarted.
    // Its callback reads the retry time from _state, so a new time needs no new timer.
    if (!_countdown) {
        _countdown = vexo::timers().periodic(kCountdownPeriod, [this] { refreshLines(); });
    }
}

void ConnectionStatusTitle::syncTap() {
    if (isTappable()) {
        // The callback is looked up at the time of the tap, and a tap without one does nothing.
        setOnTap([this] {
            if (_reconnect) {
                _reconnect();
            }
        });
    } else {
        setOnTap({});
    }
}

void ConnectionStatusTitle::syncSpinner() {
    // Frames are requested only for a visible spinner, since each one causes a repaint. In the
    // constructor the widget is still hidden, so it is showEvent() that starts them.
    if (isTappable() || !isVisible()) {
        _spinnerFrames.reset();
        return;
    }
    if (!_spinnerFrames) {
        _spinnerFrames =
            vexo::frameTicker().everyFrame([this](std::chrono::microseconds) { update(); });
    }
}

void ConnectionStatusTitle::refreshLines() {
    _first.setText(firstLine());
    const auto second = secondLine();
    _hasSecond = second.has_value();
    _second.setText(second.value_or(QString()));
    // Both lines are joined into one accessible name, so the countdown is part of it and changes
    // with it.
    setAccessibleName(_hasSecond ? firstLine() + QLatin1Char('\n') + *second : firstLine());
    updateGeometry();
    update();
}

// The mark, the gap and the wider line. With the 16-wide glyph and lines of 100 and 140, the row
// is 16 + 6 + 140 = 162, and visualSizeHint() adds the padding to reach 178.
double ConnectionStatusTitle::rowWidth() const {
    const double mark = isTappable() ? kStatusGlyphSize : kStatusSpinnerSide;
    double lines = _first.maxIntrinsicWidth();
    if (_hasSecond) {
        lines = std::max(lines, _second.maxIntrinsicWidth());
    }
    return mark + kMarkGap + lines;
}

double ConnectionStatusTitle::rowHeight() const {
    const double lines = _first.lineHeight() + (_hasSecond ? _second.lineHeight() : 0.0);
    return std::max({lines, kStatusSpinnerSide, kStatusGlyphSize});
}

QSizeF ConnectionStatusTitle::visualSizeHint() const {
    return {rowWidth() + 2 * kHorizontalPadding, std::max(layout::kMinTapTargetSide, rowHeight())};
}

double ConnectionStatusTitle::visualHeightForWidth(double) const {
    return std::max(layout::kMinTapTargetSide, rowHeight());
}

void ConnectionStatusTitle::paintContent(QPainter& painter, const QRectF& visual) {
    const Palette& p = designColors().palette();
    const QRectF inner = visual.adjusted(kHorizontalPadding, 0, -kHorizontalPadding, 0);
    // The row is centred, and cut to the space inside the padding when it is too wide. A row of
    // 162 in an inner width of 300 starts 69 from the inner left edge.
    const double width = std::min(rowWidth(), inner.width());
    const double left = inner.left() + (inner.width() - width) / 2;
    const double centreY = visual.center().y();

    const bool tappable = isTappable();
    const double markSide = tappable ? kStatusGlyphSize : kStatusSpinnerSide;
    const QRectF mark(left, centreY - markSide / 2, markSide, markSide);
    if (tappable) {
        icons().paint(painter, DesignIcons::reconnect, mark, p.textPrimary);
    } else {
        paintProgressRing(painter, mark, p.textPrimary, kStatusSpinnerStroke,
                          vexo::clock().monotonic());
    }

    const double linesLeft = left + markSide + kMarkGap;
    // In a very narrow title the mark and gap can use up the whole width; the text width then
    // stops at 0 instead of turning negative.
    const double linesWidth = std::max(0.0, left + width - linesLeft);
    const double linesHeight = _first.lineHeight() + (_hasSecond ? _second.lineHeight() : 0.0);
    double y = centreY - linesHeight / 2;
    _first.paint(painter, QRectF(linesLeft, y, linesWidth, _first.lineHeight()), p.textPrimary);
    if (_hasSecond) {
        y += _first.lineHeight();
        _second.paint(painter, QRectF(linesLeft, y, linesWidth, _second.lineHeight()),
                      _color.value_or(p.textSecondary));
    }
}

void ConnectionStatusTitle::showEvent(QShowEvent* event) {
    Pressable::showEvent(event);
    syncSpinner();
}

void ConnectionStatusTitle::hideEvent(QHideEvent* event) {
    Pressable::hideEvent(event);
    // Dropped directly, without asking syncSpinner(). The countdown timer is left alone, so the
    // texts keep refreshing while hidden.
    _spinnerFrames.reset();
}

} // namespace tovik
