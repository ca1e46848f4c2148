#pragma once

#include "app/widgets/empty_state.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/dispose.h"
#include "vexo/src/core/timers.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

namespace tovik {

// The body of a screen whose load from the server failed: the failure's text (`rpcErrorText`)
// with the info glyph for a command the service does not offer yet (and no retry), or the
// error glyph and "Retry". For a time-out or an unreachable service the retry first awaits the
// reconnection the screen gave (`setReconnect`; the session's forced reconnection), then runs
// `onRetry`.
class RpcErrorPanel : public QWidget, public vexo::HasWeak {
    Q_OBJECT

public:
    using Reconnect = std::function<QCoro::Task<void>()>;

    static constexpr int kPadding = 24;

    RpcErrorPanel(std::exception_ptr error, std::function<void()> onRetry,
                  QWidget* parent = nullptr);
    ~RpcErrorPanel() override;

    // What the retry awaits first after a time-out or an unreachable service. Default: nothing.
    void setReconnect(Reconnect reconnect) { _reconnect = std::move(reconnect); }

    EmptyState& emptyState() const { return *_state; }
    bool offersRetry() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    QCoro::Task<void> retry();
    static QCoro::Task<void> reconnectThenRetry(vexo::Weak<RpcErrorPanel> self,
                                                Reconnect reconnect);

    std::exception_ptr _error;
    std::function<void()> _onRetry;
    Reconnect _reconnect;
    EmptyState* _state;
};

// A body that loads from the server: a centred spinner while loading, the error panel after a
// failure, the content otherwise.
class AsyncBody : public QWidget {
    Q_OBJECT

public:
    // `child` is the content (now owned here).
    AsyncBody(QWidget* child, std::function<void()> onRetry, QWidget* parent = nullptr);
    ~AsyncBody() override;

    void setState(bool loading, std::exception_ptr error);
    // Given to every error panel this body shows.
    void setReconnect(RpcErrorPanel::Reconnect reconnect) { _reconnect = std::move(reconnect); }

    bool isLoading() const { return _loading; }
    // The error panel while one shows; null otherwise.
    RpcErrorPanel* errorPanel() const { return _panel; }
    QWidget* child() const { return _child; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* _child;
    std::function<void()> _onRetry;
    RpcErrorPanel::Reconnect _reconnect;
    QPointer<RpcErrorPanel> _panel;
    bool _loading = false;
    vexo::TimerPtr _spinnerFrames;
};

} // namespace tovik
