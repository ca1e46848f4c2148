#pragma once

#include "vexo/src/navi/screen.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace tovik {

class AppSession;
class SessionAuth;

// What the sign-in screens reach outside themselves: the application session, the router's
// push (answering with the pushed screen's result), and the toast host. The application's router
// hands one to every screen it builds.
struct AuthContext {
    using Push = std::function<std::shared_ptr<vexo::ScreenResultState>(vexo::ScreenPtr)>;

    AppSession& session;
    Push push;
    std::function<void(const QString&)> toast;

    SessionAuth& auth() const;
    // Runs `onChange` on every notification of the session while `owner` lives.
    void listen(QWidget& owner, std::function<void()> onChange) const;
};

} // namespace tovik
