#pragma once

#include "app/shell/window_title.h"
#include "app/widgets/connection_dot.h"
#include "vexo/src/core/dispose.h"

#include <QWidget>

namespace vexo {
class XAnimatedInsets;
class XApp;
} // namespace vexo

namespace tovik {

class App;
class AppSession;

// The connection widgets' view of the application session: its current graph's connection,
// copied into the kit's terms. It follows the graph that is current: it is created before the
// widgets that read it, so that on a change of graph it has followed the new one before they
// read it.
class AppSessionConnectionStatus final : public ConnectionStatusSource {
public:
    explicit AppSessionConnectionStatus(AppSession& session);
    ~AppSessionConnectionStatus() override;

    vexo::Emitter& session() override;
    vexo::ValueEmitter<LinkState>& connectionState() override { return _state; }
    vexo::ValueEmitter<int>& inFlight() override { return _inFlight; }
    bool handshakeDone() const override;
    void reconnectNow() override;

private:
    void copy();

    AppSession& _session;
    vexo::ValueEmitter<LinkState> _state;
    vexo::ValueEmitter<int> _inFlight;
    vexo::Dispose _bag;
};

// The root widget after a successful boot: the application root (the router's screens under
// the root overlay) in the current language and theme, the window title in that language and
// the connection dot at the top centre over everything. A theme tick, a change of reduced
// motion and a change of language repaint the whole tree; a language change also has every
// widget read its texts again. When the session ends (sign-out, another account, a reset) the
// decoded pictures of the account that was signed in go.
class TovikApp : public QWidget {
public:
    static constexpr int kDotTop = 3;

    explicit TovikApp(App& app, QWidget* parent = nullptr);
    ~TovikApp() override;

    vexo::XApp& root() const { return *_root; }
    ConnectionDot& dot() const { return *_dot; }
    const WindowTitle& windowTitle() const { return _title; }
    // Counts whole-tree rebuilds (theme ticks, motion and language changes), for tests.
    int rebuilds() const { return _rebuilds; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void localeChanged();

    App& _app;
    AppSessionConnectionStatus _connection;
    WindowTitle _title;
    vexo::XApp* _root;
    vexo::XAnimatedInsets* _insets;
    ConnectionDot* _dot;
    int _rebuilds = 0;
    // Whether the account was activated when the session last changed.
    bool _activated = false;
    vexo::Dispose _bag;
};

} // namespace tovik
