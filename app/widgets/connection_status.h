#pragma once

#include "app/models/link_state.h"
#include "app/models/link_state_source.h"
#include "app/widgets/fade_animation.h"
#include "app/widgets/pressable.h"
#include "app/widgets/text_block.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/core/timers.h"

#include <QColor>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

namespace tovik {

// The whole seconds until `retryAt` seen at `now`, rounded towards zero, never below 0.
int secondsUntilRetry(const QDateTime& retryAt, const QDateTime& now);

// Replaces a page header's title while the chat connection is not up: what the connection is
// doing, the countdown to the next reconnection attempt (refreshed every second), and, while
// reconnecting or offline, a tap that asks for the attempt at once.
class ConnectionStatusTitle : public Pressable {
    Q_OBJECT

public:
    explicit ConnectionStatusTitle(QWidget* parent = nullptr);
    ~ConnectionStatusTitle() override;

    void setState(const LinkState& state);
    const LinkState& state() const { return _state; }
    // The colour of the countdown line.
    void setColor(const QColor& color);
    // What a tap asks for; the session's reconnect-now.
    void setOnReconnect(std::function<void()> reconnect);

    QString firstLine() const;
    std::optional<QString> secondLine() const;
    bool isTappable() const;
    bool isCountdownRunning() const { return _countdown != nullptr; }

protected:
    QSizeF visualSizeHint() const override;
    double visualHeightForWidth(double width) const override;
    void paintContent(QPainter& painter, const QRectF& visual) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void syncCountdown();
    void syncTap();
    void syncSpinner();
    void refreshLines();
    double rowWidth() const;
    double rowHeight() const;

    LinkState _state;
    // Absent: the secondary text colour of the current theme.
    std::optional<QColor> _color;
    std::function<void()> _reconnect;
    TextBlock _first;
    TextBlock _second;
    bool _hasSecond = false;
    vexo::TimerPtr _countdown;
    vexo::TimerPtr _spinnerFrames;
};

// The state the connection dot shows, in the order of the palette's dot colours.
enum class DotState { disconnected, connecting, live, sending, ready };

DotState dotStateFor(const LinkState& state, bool handshakeDone, int inFlight);
QColor dotColor(DotState state);

// A 4-pixel dot whose colour tells the state of the connection and of the requests in flight.
// The root places it at the top centre of the window, over every screen. A change of colour
// fades over the `state` motion token (at once under reduced motion).
class ConnectionDot : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDiameter = 4;

    explicit ConnectionDot(ConnectionStatusSource& source, QWidget* parent = nullptr);

    DotState dotState() const { return _dotState; }
    // The colour on screen now, mid-fade included.
    QColor displayedColor() const;

    QSize sizeHint() const override { return {kDiameter, kDiameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    ConnectionStatusSource& _source;
    DotState _dotState = DotState::disconnected;
    QColor _from;
    FadeAnimation _fade;
};

} // namespace tovik
