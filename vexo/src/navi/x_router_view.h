#pragma once

#include "vexo/src/core/dispose.h"

#include <QWidget>

class QUrl;

namespace vexo {

class ScreenStack;
class XRouter;

// Shows a router through one screen stack and connects it to the platform's routes: whenever
// the router's delegate notifies, the stack takes the router's new configuration; every route
// the route information provider delivers (the initial one at once, deep links later) is parsed
// and handed to the delegate. A route no entry accepts changes nothing and is reported as an
// uncaught asynchronous error, which logging records.
class XRouterView : public QWidget {
public:
    explicit XRouterView(XRouter& router, QWidget* parent = nullptr);
    ~XRouterView() override;

    ScreenStack& stack() { return *_stack; }
    XRouter& router() { return _router; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void routeArrived(const QUrl& url);

    XRouter& _router;
    ScreenStack* _stack;
    Dispose _bag;
};

} // namespace vexo
