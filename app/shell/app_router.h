#pragma once

#include "app/l10n/app_localizations.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/navi/x_route_parser.h"
#include "vexo/src/navi/x_router.h"

#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace tovik {

struct AuthContext;

class AppSession;
class SessionAuth;

// The web hosts whose https links the application opens itself (a build setting).
const QStringList& appWebHosts();

// Maps the application's own links onto route paths: "tvk://activate?code=X" to "/a/X",
// "tvk://<host><path>" to "/<host><path>", https links on `webHosts` to their path alone; any
// other link to an empty URL, which no route takes. A URL without a scheme is a path already.
QUrl normaliseAppLink(const QUrl& url, const QStringList& webHosts);

// A message link as a route: never shown, the router hands it to the application object.
class MessageLink final : public vexo::Screen {
public:
    MessageLink(QString chatId, std::int64_t messageId)
        : chatId(std::move(chatId)), messageId(messageId) {}

    const QString chatId;
    const std::int64_t messageId;

    QWidget* buildPresenter(QWidget* parent) override;
};

// The application's routes: "/" the home screen, "/c/{dialogId}" a chat, "/a/{code}" the
// activation screen with its code, "/m/{chatId}/{messageId:#}" a message link, "/settings" the
// settings panel and "/settings/{profile,notifications,devices,security,appearance,about}" its
// screens, "/u/{uid}" a user's profile, "/add-friend", "/create-group", "/g/{gid}" a group's
// details and "/g/{gid}/members" its members; links go through `normaliseAppLink` first.
std::shared_ptr<vexo::XRouteParser> makeAppRouteParser(QStringList webHosts = appWebHosts());

// The application's router. Which pages show follows the sign-in state of the session:
//
//   nobody signed in:                   sign-in, then the registration screens on the stack
//   signed in, forced password change:  sign-in, forced password
//   signed in, not activated:           sign-in, activation, then the dialogs on the stack
//   signed in and activated:            the home screen and the stack
//
// Signing out pops everything; signing in pops the registration screens that are left. An
// activation link while the account awaits activation fills in the code instead of opening a
// second activation screen; one opened while signed out waits on the stack and gives its code
// to the activation screen after signing in; one opened once activated opens nothing. A message
// link goes to the application object; the home link goes home.
class AppRouter final : public vexo::XRouter {
public:
    // Opens a message link: handed to the application object once it exists.
    using MessageLinkHandler = std::function<void(const MessageLink& link)>;

    AppRouter(vexo::Emitter& language, std::shared_ptr<vexo::XRouteParser> parser,
              std::shared_ptr<AppSession> session);
    ~AppRouter() override;

    void setMessageLinkHandler(MessageLinkHandler handler) {
        _openMessageLink = std::move(handler);
    }

    std::vector<vexo::ScreenPtr> pages() override;
    QCoro::Task<void> setNewRoutePath(vexo::ScreenPtr screen) override;

    bool signedIn() const { return _signedIn; }

protected:
    vexo::ScreenResult pushScreen(vexo::ScreenPtr screen) override;

private:
    // Going home closes every screen above it: stacked panes with unsaved input are asked
    // first, topmost first, and the first refusal keeps everything open.
    std::vector<vexo::ScreenPtr> panesToAskBeforeHome();
    QCoro::Task<void> goHomeAsking(vexo::ScreenPtr home, std::vector<vexo::ScreenPtr> asked);

private:
    AuthContext authContext();
    enum class Gate { signedOut, forcedPassword, awaitingActivation, open };

    Gate gate() const;
    void sessionChanged();
    // Tells once per sign-in that it holds for this run only, when the keyring refused it.
    void tellWhenSignInNotKept(const SessionAuth& auth);
    // The sign-in screens of the current gate, kept while the gate stays (so that they keep
    // their state across rebuilds).
    const vexo::ScreenPtr& gateScreen(vexo::ScreenPtr& slot,
                                      const std::function<vexo::ScreenPtr()>& make);

    std::shared_ptr<AppSession> _session;
    MessageLinkHandler _openMessageLink;
    bool _signedIn = false;
    Gate _sessionGate = Gate::open; // the gate as of the last session change
    // The gate screens are made when the pages are read: the sign-in state can move on before
    // the session notifies.
    Gate _shownGate = Gate::open;
    vexo::ScreenPtr _authPage;
    vexo::ScreenPtr _gatePage;
    // The screens pushed while a gate was closed: they close when it opens.
    std::vector<std::weak_ptr<vexo::Screen>> _openedOverGate;
    bool _toldSignInNotKept = false;
};

} // namespace tovik
