#pragma once

#include "app/pages/auth/auth_session.h"
#include "vexo/src/navi/screen.h"

#include <QString>

#include <functional>
#include <memory>

namespace tovik {

class AppSession;
class SessionAuth;

// What the sign-in screens reach outside themselves: the application session, the router's
// push (answering with the pushed screen's result), and the toast host. The application's router
// hands one to every screen it builds; a screen hands its view model only `authSession()` and
// `tell()`.
struct AuthContext {
    using Push = std::function<vexo::ScreenResult(vexo::ScreenPtr)>;

    AppSession& session;
    Push push;
    std::function<void(const QString&)> toast;

    SessionAuth& auth() const;
    // The session as the view models see it: always the current account's sign-in.
    std::shared_ptr<AuthSession> authSession() const;
    // The toast host, wording each text in the language current when it shows.
    Tell tell() const;
};

} // namespace tovik
