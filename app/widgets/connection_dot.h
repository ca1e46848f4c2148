#pragma once

#include "app/models/link_state.h"
#include "app/models/link_state_source.h"
#include "app/widgets/fade_animation.h"

#include <QColor>
#include <QWidget>

namespace tovik {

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
