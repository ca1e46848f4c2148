#include "app/shell/tovik_app.h"

#include "app/core/design/design_motion.h"
#include "app/core/design/theme_controller.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/core/session/session_auth.h"
#include "app/l10n/current_l10n.h"
#include "app/l10n/qt_locales.h"
#include "app/net/connection.h"
#include "app/shell/app.h"
#include "app/widgets/image_cache.h"
#include "vexo/src/anim/x_insets.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/navi/x_app.h"
#include "vexo/src/navi/x_router.h"

namespace tovik {
namespace {

// The process's frame ticker as it is at each call: the theme controller keeps the ticker it is
// bound to, while tests install and remove their own time sources.
class CurrentFrameTicker final : public vexo::FrameTicker {
public:
    vexo::TimerPtr everyFrame(FrameCallback callback) override {
        return vexo::frameTicker().everyFrame(std::move(callback));
    }
    void afterNextFrame(std::function<void()> callback) override {
        vexo::frameTicker().afterNextFrame(std::move(callback));
    }
};

vexo::FrameTicker& currentFrameTicker() {
    static CurrentFrameTicker ticker;
    return ticker;
}

LinkState linkStateOf(const ConnectionState& state) {
    switch (state.phase) {
    case ConnectionPhase::disconnected:
        return LinkState::disconnected();
    case ConnectionPhase::connecting:
        return LinkState::connecting();
    case ConnectionPhase::connected:
        return LinkState::connected();
    case ConnectionPhase::reconnecting:
        break;
    }
    return LinkState{LinkPhase::reconnecting, state.attempt, state.nextRetryAt};
}

} // namespace

AppSessionConnectionStatus::AppSessionConnectionStatus(AppSession& session)
    : _session(session)
    , _state(linkStateOf(session.connectionState().value()))
    , _inFlight(session.inFlight().value()) {
    // After a logout the emitters belong to another graph, possibly at the address of the old
    // one's: follow sends the subscription to whatever the session holds now.
    _bag.addDispose(vexo::follow(
        _session,
        [this]() -> std::vector<vexo::Emitter*> {
            return {&_session.connectionState(), &_session.inFlight()};
        },
        [this] { copy(); }));
}

AppSessionConnectionStatus::~AppSessionConnectionStatus() {
    _bag.dispose();
}

void AppSessionConnectionStatus::copy() {
    _state.setValue(linkStateOf(_session.connectionState().value()));
    _inFlight.setValue(_session.inFlight().value());
}

vexo::Emitter& AppSessionConnectionStatus::session() {
    return _session;
}

bool AppSessionConnectionStatus::handshakeDone() const {
    return _session.account().auth().handshakeDone();
}

void AppSessionConnectionStatus::reconnectNow() {
    _session.reconnectNow();
}

TovikApp::TovikApp(App& app, QWidget* parent)
    : QWidget(parent), _app(app), _connection(app.session()), _title(app.environment().messenger) {
    setObjectName(QStringLiteral("TovikApp"));
    setLayoutDirection(Qt::LeftToRight);

    const UiLocale locale = app.language().locale();
    _title.setTitle(l10n().appTitle());
    _root =
        new vexo::XApp({&app.router(), l10n().appTitle(), qLocalesOf(supportedLocalesIn(locale))});
    _insets = new vexo::XAnimatedInsets(_root, this);
    app.overlayKey().overlay = &_root->overlay();
    _dot = new ConnectionDot(_connection, this);
    _dot->raise();

    // The theme's cross-fade, reduced motion switched, the language: each repaints everything
    // (widgets with texts word them again themselves).
    theme().bind(currentFrameTicker());
    _bag.addDispose(vexo::subscribe(theme(), [this] { rebuild(); }));
    _bag.addDispose(vexo::subscribe(app.language(), [this] { localeChanged(); }));
    _bag.addDispose(vexo::subscribe(motion(), [this] { rebuild(); }));
    // Up to the cache's cap of another person's pictures must not outlive their session.
    _activated = app.session().account().auth().activated();
    _bag.addDispose(vexo::subscribe(app.session(), [this] {
        const bool activated = _app.session().account().auth().activated();
        if (_activated && !activated) {
            imageCache().clear();
        }
        _activated = activated;
    }));
}

TovikApp::~TovikApp() {
    _bag.dispose();
    if (_app.overlayKey().overlay == &_root->overlay()) {
        _app.overlayKey().overlay = nullptr;
    }
}

void TovikApp::resizeEvent(QResizeEvent*) {
    _insets->setGeometry(rect());
    _dot->move((width() - ConnectionDot::kDiameter) / 2, kDotTop);
    _dot->raise();
}

void TovikApp::rebuild() {
    ++_rebuilds;
    update();
}

void TovikApp::localeChanged() {
    const UiLocale locale = _app.language().locale();
    _title.setTitle(l10n().appTitle());
    _root->setLocale(QLocale(locale.name()));
    updateGeometry();
    rebuild();
}

} // namespace tovik
