/*
 * Shows how a load from the server stands and drives the retry after a failure. AsyncBody switches
 * between spinner, content and an RpcErrorPanel made anew for each failure, and the panel fills
 * its EmptyState from the error in the current language. A tap on the button starts a coroutine
 * that may await a reconnection before it calls the retry callback, and the panel can be destroyed
 * during that wait.
 */
#include "app/widgets/rpc_error_panel.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/l10n/current_l10n.h"
#include "app/l10n/rpc_error_text.h"
#include "app/widgets/buttons.h"
#include "app/widgets/progress_ring.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/ui/lifetime.h"

#include <QEvent>
#include <QPainter>

namespace tovik {
namespace {

constexpr double kPanelSpinnerSide = 28;
constexpr double kPanelSpinnerStroke = 2.5;

bool worthReconnecting(RpcFailure kind) {
    return kind == RpcFailure::timedOut || kind == RpcFailure::unreachable;
}

} // namespace

RpcErrorPanel::RpcErrorPanel(std::exception_ptr error, std::function<void()> onRetry,
                             QWidget* parent)
    : QWidget(parent)
    , _error(std::move(error))
    , _onRetry(std::move(onRetry))
    , _state(new EmptyState({}, this)) {
    build();
    // The callback captures this, so the subscription is tied to the panel's lifetime.
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { build(); }),
                    vexo::lifetimeOf(*this));
}

RpcErrorPanel::~RpcErrorPanel() = default;

bool RpcErrorPanel::offersRetry() const {
    return rpcFailureOf(_error) != RpcFailure::notAvailableYet;
}

void RpcErrorPanel::build() {
    EmptyState::Settings settings;
    settings.glyph = offersRetry() ? DesignIcons::error : DesignIcons::info;
    settings.title = rpcErrorText(l10n(), _error);
    if (offersRetry()) {
        // The second field stays empty because the tap handler is attached to the button itself
        // below.
        settings.action = EmptyStateAction{l10n().retry(), {}};
    }
    _state->setSettings(std::move(settings));
    if (auto* button = _state->button()) {
        // Taps while the retry (and its reconnection) runs are refused.
        button->setOnTapAsync([this] { return retry(); });
    }
}

QCoro::Task<void> RpcErrorPanel::retry() {
    if (!worthReconnecting(rpcFailureOf(_error))) {
        if (_onRetry) {
            _onRetry();
        }
        co_return;
    }
    // The reconnect function is passed as a copy and the panel as a weak handle, so nothing of
    // this object is read after the wait.
    co_await reconnectThenRetry(vexo::weak(this), _reconnect);
}

// Static with parameters taken by value: they live in the coroutine's frame and stay valid when
// the panel is deleted during the await.
QCoro::Task<void> RpcErrorPanel::reconnectThenRetry(vexo::Weak<RpcErrorPanel> self,
                                                    Reconnect reconnect) {
    try {
        if (reconnect) {
            co_await reconnect();
        }
    } catch (...) {
        // The retry runs all the same: its own failure shows here again, with its text.
        vexo::reportAsyncError(std::current_exception());
    }
    // Checked after the await, since the panel may have gone in the meantime; the retry is then
    // dropped.
    if (self && self->_onRetry) {
        self->_onRetry();
    }
}

void RpcErrorPanel::resizeEvent(QResizeEvent*) {
    _state->setGeometry(rect().adjusted(kPadding, kPadding, -kPadding, -kPadding));
}

AsyncBody::AsyncBody(QWidget* child, std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent), _child(child), _onRetry(std::move(onRetry)) {
    _child->setParent(this);
    setState(false, nullptr);
}

AsyncBody::~AsyncBody() = default;

void AsyncBody::setState(bool loading, std::exception_ptr error) {
    _loading = loading;
    // Deleting the old panel turns the QPointer null, so the visibility test below sees a panel
    // just when this call made one. Loading wins over an error: setState(true, error) shows the
    // spinner and no panel.
    delete _panel.data();
    if (!loading && error) {
        _panel = new RpcErrorPanel(std::move(error), _onRetry, this);
        // Copied at creation, so a later setReconnect on the body takes effect from the next panel
        // on.
        _panel->setReconnect(_reconnect);
        _panel->setGeometry(rect());
        _panel->show();
    }
    _child->setVisible(!loading && !_panel);
    if (loading) {
        // A repeated loading state keeps the running frame callback instead of registering
        // another.
        if (!_spinnerFrames) {
            _spinnerFrames =
                vexo::frameTicker().everyFrame([this](std::chrono::microseconds) { update(); });
        }
    } else {
        _spinnerFrames.reset();
    }
    update();
}

void AsyncBody::resizeEvent(QResizeEvent*) {
    _child->setGeometry(rect());
    if (_panel) {
        _panel->setGeometry(rect());
    }
}

void AsyncBody::paintEvent(QPaintEvent*) {
    if (!_loading) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    // The arc's phase comes from the clock, not from a frame count, so missed frames do not slow
    // it. In a 300 x 200 body the box starts at (136, 86).
    paintProgressRing(painter,
                      QRectF(c.x() - kPanelSpinnerSide / 2, c.y() - kPanelSpinnerSide / 2,
                             kPanelSpinnerSide, kPanelSpinnerSide),
                      designColors().palette().textSecondary, kPanelSpinnerStroke,
                      vexo::clock().monotonic());
}

} // namespace tovik
