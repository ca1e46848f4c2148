/*
 * Turns links into screens and decides which screens show in the current sign-in state. A URL is
 * reduced to a path by `normaliseAppLink` and matched against the route table, whose builders
 * return a screen or refuse with nullopt. Pushed screens pass through `pushScreen`, which may use
 * one up (activation codes, message links) instead of stacking it. `pages()` works out the gate at
 * each call and picks from the stack what may show, while `sessionChanged()` compares the state
 * with that of the last notification and closes what no longer belongs. The two therefore remember
 * the gate separately, in `_shownGate` and `_sessionGate`.
 */
#include "app/shell/app_router.h"

#include "app/core/groups/groups_service.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/core/session/session_auth.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/auth/activation_page.h"
#include "app/pages/auth/auth_page.h"
#include "app/pages/auth/password_pages.h"
#include "app/pages/auth/register_page.h"
#include "app/pages/chat/chat_page.h"
#include "app/pages/groups/create_group_page.h"
#include "app/pages/groups/group_detail_page.h"
#include "app/pages/groups/group_members_page.h"
#include "app/pages/home/home_page.h"
#include "app/pages/people/add_friend_page.h"
#include "app/pages/people/profile_page.h"
#include "app/pages/settings/settings_panel.h"
#include "app/shell/app.h"
#include "app/shell/app_screen_contexts.h"
#include "app/shell/chat_screens.h"
#include "app/shell/people_pages_wiring.h"
#include "app/shell/settings_wiring.h"
#include "app/shell/tovik_app.h"
#include "app/widgets/action_sheet.h"
#include "app/widgets/buttons.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/text_field.h"
#include "app/widgets/text_label.h"
#include "app/widgets/toast.h"
#include "vexo/src/anim/pane.h"
#include "vexo/src/core/log.h"
#include "vexo/src/navi/x_route_information_provider.h"
#include "vexo/src/navi/x_router_delegate.h"

#include <QUrlQuery>
#include <QWidget>

#include <map>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace tovik {
namespace {

// Compared with a scheme already put in lower case, so this must stay lower case too.
const QString kAppScheme = QStringLiteral("tvk");

// What the router does with a screen of the application, by its type: the one place that names
// the screen types the gates treat apart (every one of them is a final class).
enum class Role {
    // Every type missing from the table in `roleOf`. Pushed over a closed gate, such a screen is
    // stacked but left out of `pages()`, and it is closed when the gate opens.
    other,
    home,         // going home pops everything above it
    registration, // shows over the sign-in screen while signed out; closes on signing in
    activation,   // opened by a link: hands its code to the activation gate, closes on signing in
    question,     // a question a gate screen asked: shows over the activation screen
    messageLink,  // never shown: goes to the application object
};

// Looks up the dynamic type, and only an exact match counts: a class derived from one of these
// would come out as `other`. The static casts in `pushScreen` and `sessionChanged` rely on this
// exactness.
Role roleOf(const vexo::Screen& screen) {
    static const std::unordered_map<std::type_index, Role> roles{
        {typeid(HomePage), Role::home},
        {typeid(RegisterPage), Role::registration},
        {typeid(ActivationPage), Role::activation},
        {typeid(TovikDialog), Role::question},
        {typeid(MessageLink), Role::messageLink},
    };
    const auto found = roles.find(typeid(screen));
    return found == roles.end() ? Role::other : found->second;
}

// The screen must not be null; it is dereferenced unchecked.
bool hasRole(const vexo::ScreenPtr& screen, Role role) {
    return roleOf(*screen) == role;
}

} // namespace

const QStringList& appWebHosts() {
    // Split once, at the first call. Entries are not trimmed, so a space after a comma in the
    // build setting would become part of the host and keep it from matching.
    static const QStringList hosts =
        QString::fromUtf8(TOVIK_WEB_HOSTS).split(QLatin1Char(','), Qt::SkipEmptyParts);
    return hosts;
}

QUrl normaliseAppLink(const QUrl& url, const QStringList& webHosts) {
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty()) {
        return url;
    }
    if (scheme == kAppScheme) {
        const QString host = url.host();
        if (host.isEmpty()) {
            return url;
        }
        if (host == QLatin1String("activate")) {
            // Taken fully decoded because `setPath` expects decoded text by default: a percent
            // sign left in here would be encoded a second time.
            const QString code =
                QUrlQuery(url).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
            // Without a code the link falls through to the general rule and becomes "/activate",
            // which the route table does not have.
            if (!code.isEmpty()) {
                QUrl path;
                path.setPath(QStringLiteral("/a/") + code);
                return path;
            }
        }
        QUrl path;
        path.setPath(QLatin1Char('/') + host + url.path());
        return path;
    }
    // Plain http and hosts outside the list fall through to the empty URL at the end.
    if (scheme == QLatin1String("https") && webHosts.contains(url.host(), Qt::CaseInsensitive)) {
        QUrl path;
        path.setPath(url.path());
        return path;
    }
    return {};
}

QWidget* MessageLink::buildPresenter(QWidget* parent) {
    return new QWidget(parent); // a route only: the router never shows it
}

// The builders run when a link is parsed, not when the table is made, so each one looks up the
// application at that moment and every parse makes a new screen. Returning nullopt refuses the
// link. The host list is moved into the normalising function, so the parser depends on nothing of
// the caller's.
std::shared_ptr<vexo::XRouteParser> makeAppRouteParser(QStringList webHosts) {
    using Entry = vexo::UriMap<vexo::ScreenPtr>;
    std::vector<Entry> routes{
        Entry(
            QStringLiteral("/"),
            [](const vexo::UriMatch&) -> std::optional<vexo::ScreenPtr> { return makeHomePage(); }),
        Entry(QStringLiteral("/c/{dialogId}"),
              [](const vexo::UriMatch& match) -> std::optional<vexo::ScreenPtr> {
                  // Needs no check for the application, unlike the routes below that pass it by
                  // reference: the chat context can be built without one.
                  return std::make_shared<ChatPage>(appChatContext(),
                                                    match.value(QStringLiteral("dialogId")));
              }),
        Entry(QStringLiteral("/a/{code}"),
              [](const vexo::UriMatch& match) -> std::optional<vexo::ScreenPtr> {
                  return std::make_shared<ActivationPage>(match.value(QStringLiteral("code")));
              }),
        Entry(QStringLiteral("/m/{chatId}/{messageId:#}"),
              [](const vexo::UriMatch& match) -> std::optional<vexo::ScreenPtr> {
                  bool ok = false;
                  const qint64 id = match.value(QStringLiteral("messageId")).toLongLong(&ok);
                  // The conversion fails above 9223372036854775807, the largest 64-bit signed
                  // value.
                  if (!ok) {
                      return std::nullopt; // more digits than a message id holds
                  }
                  return std::make_shared<MessageLink>(match.value(QStringLiteral("chatId")), id);
              }),
        Entry(QStringLiteral("/u/{uid:#}"),
              [](const vexo::UriMatch& match) -> std::optional<vexo::ScreenPtr> {
                  App* application = appOrNull();
                  bool ok = false;
                  const qint64 uid = match.value(QStringLiteral("uid")).toLongLong(&ok);
                  // The people context takes the application by reference, so without one the link
                  // has to be refused before the context is made.
                  if (!application || !ok) {
                      return std::nullopt;
                  }
                  return std::make_shared<ProfilePage>(makePeopleContext(*application), uid);
              }),
        Entry(QStringLiteral("/add-friend"),
              [](const vexo::UriMatch&) -> std::optional<vexo::ScreenPtr> {
                  App* application = appOrNull();
                  if (!application) {
                      return std::nullopt;
                  }
                  return std::make_shared<AddFriendPage>(makePeopleContext(*application));
              }),
        Entry(QStringLiteral("/create-group"),
              [](const vexo::UriMatch&) -> std::optional<vexo::ScreenPtr> {
                  App* application = appOrNull();
                  if (!application) {
                      return std::nullopt;
                  }
                  return std::make_shared<CreateGroupScreen>(makeGroupsContext(*application));
              }),
        Entry(QStringLiteral("/g/{gid:#}"),
              [](const vexo::UriMatch& match) -> std::optional<vexo::ScreenPtr> {
                  App* application = appOrNull();
                  bool ok = false;
                  const qint64 gid = match.value(QStringLiteral("gid")).toLongLong(&ok);
                  // The group message holds a 32-bit id, so the range is checked before the cast
                  // below. Unchecked, 4294967297 would be cut down to 1 and open another group.
                  if (!application || !ok || gid <= 0 || gid > INT32_MAX) {
                      return std::nullopt;
                  }
                  // A group not known yet shows by its id until the group map brings it.
                  proto::Group group;
                  group.setGid(static_cast<std::int32_t>(gid));
                  AccountSession& account = application->session().account();
                  // Either lookup may come back null; the group then keeps just its id. A group
                  // that is found is copied, so the page does not hang on the entry in the
                  // service.
                  if (const auto* groups = account.services().find<GroupsService>()) {
                      if (const proto::Group* held = groups->group(gid)) {
                          group = *held;
                      }
                  }
                  return std::make_shared<GroupDetailPage>(makeGroupsContext(*application),
                                                           std::move(group));
              }),
        Entry(QStringLiteral("/g/{gid:#}/members"),
              [](const vexo::UriMatch& match) -> std::optional<vexo::ScreenPtr> {
                  App* application = appOrNull();
                  bool ok = false;
                  const qint64 gid = match.value(QStringLiteral("gid")).toLongLong(&ok);
                  if (!application || !ok || gid <= 0) {
                      return std::nullopt;
                  }
                  return std::make_shared<GroupMemberPage>(makeGroupsContext(*application), gid);
              }),
        Entry(QStringLiteral("/settings"),
              [](const vexo::UriMatch&) -> std::optional<vexo::ScreenPtr> {
                  App* application = appOrNull();
                  if (!application) {
                      return std::nullopt;
                  }
                  return std::make_shared<SettingsPage>(makeSettingsContext(*application));
              }),
        Entry(QStringLiteral("/settings/{screen}"),
              [](const vexo::UriMatch& match) -> std::optional<vexo::ScreenPtr> {
                  // A settings screen can be reached by link only if its name is listed here; any
                  // other name is refused.
                  static const std::map<QString, SettingsDetail> screens{
                      {QStringLiteral("profile"), SettingsDetail::profile},
                      {QStringLiteral("notifications"), SettingsDetail::notifications},
                      {QStringLiteral("devices"), SettingsDetail::devices},
                      {QStringLiteral("security"), SettingsDetail::security},
                      {QStringLiteral("appearance"), SettingsDetail::appearance},
                      {QStringLiteral("about"), SettingsDetail::about},
                  };
                  App* application = appOrNull();
                  const auto found = screens.find(match.value(QStringLiteral("screen")));
                  if (!application || found == screens.end()) {
                      return std::nullopt;
                  }
                  vexo::ScreenPtr screen =
                      makeSettingsDetail(found->second, makeSettingsContext(*application));
                  // A null screen is turned into nullopt, so that the parser sees a refused route
                  // and not a route with an empty screen.
                  return screen ? std::optional(screen) : std::nullopt;
              }),
    };
    return std::make_shared<vexo::XRouteParser>(
        vexo::UriParser<vexo::ScreenPtr>(std::move(routes)),
        [hosts = std::move(webHosts)](const QUrl& url) { return normaliseAppLink(url, hosts); });
}

AppRouter::AppRouter(vexo::Emitter& language, std::shared_ptr<vexo::XRouteParser> parser,
                     std::shared_ptr<AppSession> session)
    : vexo::XRouter(makeHomePage(), vexo::XRouterOptions{false, std::move(parser)})
    , _session(std::move(session)) {
    // Both remembered states are set before subscribing, so the first notification is compared
    // with the real state. With the default `_signedIn`, a session that starts signed in would
    // look like a fresh sign-in; with the default `_sessionGate`, a first change straight to an
    // open gate would not close what was opened over the gate screens.
    _signedIn = _session->account().auth().signedIn();
    _sessionGate = gate();
    // The screens read their texts again when the language changes.
    addDispose(vexo::subscribe(language, delegate().notifyAction()));
    addDispose(vexo::subscribe(*_session, [this] { sessionChanged(); }));
    updateActiveScreen();
}

AppRouter::~AppRouter() {
    // Ends the subscriptions while the members of this class still exist. Their callbacks use
    // `this`, and the base destructor runs only after those members are gone.
    dispose();
}

// The order of the tests is the order in which the user passes the gates: an account with both a
// password change and an activation outstanding sees the password screen first, and the activation
// screen once the change is done.
AppRouter::Gate AppRouter::gate() const {
    const SessionAuth& auth = _session->account().auth();
    if (!auth.signedIn()) {
        return Gate::signedOut;
    }
    if (auth.passwordChangePending()) {
        return Gate::forcedPassword;
    }
    return auth.activated() ? Gate::open : Gate::awaitingActivation;
}

// Makes the screen on first use and returns the slot itself, so the reference is good until
// `pages()` resets that slot. Gate screens live in their slots and are never pushed, which is why
// the parent host is set here by hand.
const vexo::ScreenPtr& AppRouter::gateScreen(vexo::ScreenPtr& slot,
                                             const std::function<vexo::ScreenPtr()>& make) {
    if (!slot) {
        slot = make();
        slot->setParentHost(this);
    }
    return slot;
}

namespace {

// A toast while there is an application object; the log otherwise (tests of the router alone).
void routerToast(const QString& text, bool lasting) {
    if (App* application = appOrNull()) {
        if (lasting) {
            application->toast().hold(text);
        } else {
            application->toast().show(text);
        }
        return;
    }
    // Without an application a lasting toast and a short one leave the same log line.
    static const auto log = vexo::Log::tag(QStringLiteral("app"));
    log.i("toast", {{"text", text}});
}

} // namespace

// The screens that get this context push through the override in this class, so whatever they open
// while a gate is closed is recorded in `_openedOverGate`. The push callback holds a bare `this`
// and must not be called after the router is gone.
AuthContext AppRouter::authContext() {
    return AuthContext{*_session,
                       [this](vexo::ScreenPtr screen) { return pushScreen(std::move(screen)); },
                       [](const QString& text) { routerToast(text, false); }};
}

std::vector<vexo::ScreenPtr> AppRouter::pages() {
    const Gate current = gate();
    // `_gatePage` serves two gates. Without the reset, going from forced password to awaiting
    // activation would find the slot filled and go on showing the password screen. The sign-in
    // screen stays the same object through that step, so what it holds is kept.
    if (current != _shownGate) {
        // A new state gets its own screens; the sign-in screen stays while any gate is closed.
        _gatePage.reset();
        if (current == Gate::open) {
            _authPage.reset();
        }
        _shownGate = current;
    }
    if (current == Gate::open) {
        return vexo::XRouter::pages();
    }
    std::vector<vexo::ScreenPtr> visible{
        gateScreen(_authPage, [this] { return std::make_shared<AuthPage>(authContext()); })};
    switch (current) {
    case Gate::signedOut:
        for (const auto& screen : stack()) {
            // Screens of other kinds stay on the stack unseen, among them an activation link
            // waiting for somebody to sign in.
            if (hasRole(screen, Role::registration) && !screen->popped()) {
                visible.push_back(screen);
            }
        }
        break;
    case Gate::forcedPassword:
        visible.push_back(gateScreen(
            _gatePage, [this] { return std::make_shared<ForcedPasswordPage>(authContext()); }));
        break;
    case Gate::awaitingActivation:
        visible.push_back(gateScreen(
            _gatePage, [this] { return std::make_shared<ActivationPage>(authContext()); }));
        // The questions the activation screen asks (logging out) show over it.
        for (const auto& screen : stack()) {
            if (hasRole(screen, Role::question) && !screen->popped()) {
                visible.push_back(screen);
            }
        }
        break;
    // Already answered above; the case is here so that the switch names every gate.
    case Gate::open:
        break;
    }
    return visible;
}

// The order matters: the stack is cleaned by comparing old and new state, then the new state is
// stored, then the delegate is told to read the pages again. The linked code is handed over last
// because that notifies and runs this method a second time.
void AppRouter::sessionChanged() {
    SessionAuth& auth = _session->account().auth();
    const bool now = auth.signedIn();
    std::optional<QString> linkedCode;
    if (_signedIn && !now) {
        // Nothing that one account opened stays on the stack for the next.
        popAll();
    } else if (!_signedIn && now) {
        // Registration is over once somebody is signed in. An activation link opened before
        // signing in gives its code to the activation screen, if the account needs one.
        const std::vector<vexo::ScreenPtr> stacked(stack().begin(), stack().end());
        // Walks a copy, since closing a screen can change the stack during the loop.
        for (const auto& screen : stacked) {
            const Role role = roleOf(*screen);
            if (role == Role::activation) {
                const auto& code = static_cast<const ActivationPage&>(*screen).code();
                // Must be read before the `pop()` below, which would make every screen count as
                // closed. If several activation links are waiting, the last one in stack order
                // supplies the code.
                if (code && !screen->popped()) {
                    linkedCode = code;
                }
                screen->pop();
            } else if (role == Role::registration) {
                screen->pop();
            }
        }
    }
    _signedIn = now;
    const Gate current = gate();
    if (current == Gate::open && _sessionGate != Gate::open) {
        // What was opened over a gate screen (a question it asked, any other dialog) is moot
        // once the gate opens: it closes with the gate.
        for (const auto& pushed : std::exchange(_openedOverGate, {})) {
            if (const auto screen = pushed.lock(); screen && !screen->popped()) {
                screen->pop();
            }
        }
    }
    _sessionGate = current;
    tellWhenSignInNotKept(auth);
    notifyDelegate();
    updateActiveScreen();
    // By now `_signedIn` and `_sessionGate` hold the new state, so the nested run sees no sign-in
    // and closes nothing again. An account that is already activated has no use for the code, and
    // it is dropped.
    if (linkedCode && !auth.activated()) {
        auth.setPendingActivationCode(*linkedCode); // notifies again
    }
}

void AppRouter::tellWhenSignInNotKept(const SessionAuth& auth) {
    if (!auth.signedIn()) {
        // Signing out arms the message again for the next sign-in.
        _toldSignInNotKept = false;
        return;
    }
    if (auth.signInKept() == false && !_toldSignInNotKept) {
        _toldSignInNotKept = true;
        routerToast(l10n().signInNotKept(), true);
    }
}

// Screens that are used up here still give the caller a result, though nothing is stacked. An
// activation link opened while signed out passes all the checks: it is recorded, stacked and kept
// hidden by `pages()` until `sessionChanged()` takes its code.
vexo::ScreenResult AppRouter::pushScreen(vexo::ScreenPtr screen) {
    const Role role = roleOf(*screen);
    if (role == Role::activation) {
        SessionAuth& auth = _session->account().auth();
        const auto& code = static_cast<const ActivationPage&>(*screen).code();
        if (code && !code->isEmpty() && auth.signedIn() && !auth.activated()) {
            // The activation screen shows already: it takes the code from the sign-in state.
            auth.setPendingActivationCode(*code);
            return vexo::ScreenFuture<void>::nothing().promise();
        }
        if (auth.signedIn() && auth.activated()) {
            // Nothing left to activate: the link opens nothing.
            return vexo::ScreenFuture<void>::nothing().promise();
        }
    }
    if (role == Role::messageLink) {
        // With no handler set the link is dropped.
        if (_openMessageLink) {
            _openMessageLink(static_cast<const MessageLink&>(*screen));
        }
        return vexo::ScreenFuture<void>::nothing().promise();
    }
    // Recorded before the pointer is moved into the base call. Home is left out because it closes
    // screens instead of opening one over the gate.
    if (gate() != Gate::open && role != Role::home) {
        _openedOverGate.push_back(screen);
    }
    if (role == Role::home) {
        if (auto asked = panesToAskBeforeHome(); !asked.empty()) {
            // The task is not awaited: a QCoro task starts at once and runs on after its handle is
            // dropped. The answer may come much later, so the caller gets an empty result now.
            goHomeAsking(std::move(screen), std::move(asked));
            return vexo::ScreenFuture<void>::nothing().promise();
        }
    }
    return vexo::XRouter::pushScreen(std::move(screen));
}

// Collects in the order of asking: the stack from its top down, then the screens hosted inside the
// home, last one first. With A and B stacked and P and Q hosted, that gives B, A, Q, P, less those
// already closed or not stacked panes.
std::vector<vexo::ScreenPtr> AppRouter::panesToAskBeforeHome() {
    std::vector<vexo::ScreenPtr> candidates(stack().elements().rbegin(), stack().elements().rend());
    if (auto* homeShell = vexo::asShell(home())) {
        const auto hosted = homeShell->hosted();
        candidates.insert(candidates.end(), hosted.rbegin(), hosted.rend());
    }
    std::vector<vexo::ScreenPtr> asked;
    for (auto& screen : candidates) {
        if (!screen->popped() && dynamic_cast<vexo::PaneStacked*>(screen.get())) {
            asked.push_back(std::move(screen));
        }
    }
    return asked;
}

QCoro::Task<void> AppRouter::goHomeAsking(vexo::ScreenPtr home,
                                          std::vector<vexo::ScreenPtr> asked) {
    // The router can be destroyed while a question is open, so `self` is tested after each wait
    // before any member is used. The screens are parameters by value and live in the coroutine as
    // long as it does.
    const auto self = vexo::weak(this);
    for (const auto& screen : asked) {
        // A pane can have closed while an earlier one was being asked.
        if (screen->popped()) {
            continue;
        }
        // The cast to a reference would throw for any other type; `panesToAskBeforeHome` lets only
        // such panes into the list.
        const bool mayLeave = co_await dynamic_cast<vexo::PaneStacked&>(*screen).mayLeave();
        if (!self || !mayLeave) {
            co_return;
        }
    }
    // Calls the base directly. The override would find the same panes still open and start asking
    // all over again.
    vexo::XRouter::pushScreen(std::move(home)); // pops everything above the home
}

// A route to the home coming from outside takes the same path as one pushed inside the
// application, so open panes are asked here too. The task ends without waiting for their answers.
QCoro::Task<void> AppRouter::setNewRoutePath(vexo::ScreenPtr screen) {
    if (hasRole(screen, Role::home)) {
        pushScreen(std::move(screen)); // going home pops everything above it
        co_return;
    }
    co_await vexo::XRouter::setNewRoutePath(std::move(screen));
}

} // namespace tovik
