#pragma once

#include "vexo/src/navi/screen.h"

#include <QString>

#include <functional>
#include <memory>

namespace tovik {

class AppSession;
class SessionAuth;

// What the sign-in screens reach outside themselves: the application session, the router's
// push (answering with the pushed screen's result), and the toast host. The application's router
// hands one to every screen it builds.
struct AuthContext {
    using Push = std::function<vexo::ScreenResult(vexo::ScreenPtr)>;

    AppSession& session;
    Push push;
    std::function<void(const QString&)> toast;

    SessionAuth& auth() const;
};

} // namespace tovik
