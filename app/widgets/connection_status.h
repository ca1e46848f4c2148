#pragma once

#include "app/models/link_state.h"
#include "app/models/link_state_source.h"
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

} // namespace tovik
