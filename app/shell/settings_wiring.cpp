/*
 * Connects the settings screens to the signed-in account, to the application's look and to the
 * router and toasts. One adapter holds the graph that was current when it was made and passes
 * account requests to its services; the other reads the theme, text size and language and saves
 * them through the application. The context bundles both with the callbacks that open further
 * pages, and the panel is built from it.
 */
#include "app/shell/settings_wiring.h"

#include "app/core/folders/folder_store.h"
#include "app/core/prefs/preferences_service.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/core/session/session_auth.h"
#include "app/core/users/user_service.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/auth/auth_context.h"
#include "app/pages/auth/logout_confirm.h"
#include "app/pages/auth/password_pages.h"
#include "app/pages/home/account_home_session.h"
#include "app/pages/home/chat_folders_page.h"
#include "app/shell/app.h"
#include "app/shell/app_screen_contexts.h"
#include "app/shell/avatar_pick.h"
#include "app/widgets/toast.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/channels/channel_errors.h"
#include "vexo/src/channels/failure_policies.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/files/x_files.h"
#include "vexo/src/navi/x_router.h"

#include <QDateTime>

#include <stdexcept>

namespace tovik {
namespace {

// A picture file past this is refused before it is read.
constexpr qint64 kProfileAvatarMaxBytes = 20LL * 1024 * 1024;

// The account graph that was current when the screen was made; after a logout it is no longer
// current and the screen shows nothing.
class GraphSettingsAccount final : public SettingsAccount {
public:
    // The session must outlive this object, while the graph is shared and stays in memory as long
    // as the object does.
    explicit GraphSettingsAccount(AppSession& session)
        : _session(session), _graph(session.accountPtr()) {}

    // Changes are announced by the session rather than the graph, so listeners are tied to the
    // object that outlives a change of account.
    vexo::Emitter& changes() override { return _session; }
    bool current() const override { return _session.accountPtr() == _graph; }
    std::optional<proto::User> user() const override {
        // Once the session holds another graph the user reads as absent, so an old screen does not
        // show the earlier account.
        return current() ? _graph->auth().user() : std::nullopt;
    }
    bool official() const override { return current() && _graph->isBEnd(); }
    std::optional<int> folderCount() const override {
        FolderStore* folders = current() ? _graph->services().find<FolderStore>() : nullptr;
        // Until the folders are loaded there is no count, which lets the caller tell "not known
        // yet" from a real zero.
        if (!folders || !folders->loaded()) {
            return std::nullopt;
        }
        return static_cast<int>(folders->folders().size());
    }

    QCoro::Task<std::vector<proto::ListSessionsRespSession>> listSessions() override {
        return _graph->listSessions();
    }
    QCoro::Task<void> terminateSession(QString sessionId) override {
        return _graph->terminateSession(std::move(sessionId));
    }
    std::optional<QString> ownSessionId() const override { return _graph->auth().sessionId(); }
    QCoro::Task<void> logoutHere() override {
        // The logout acts on whatever account the session holds, so without this test a leftover
        // screen could sign out a different account.
        if (current()) {
            co_await _session.logout(false);
        }
    }

    QCoro::Task<void> updateNickname(QString nickname) override {
        return service<UserService>().updateNickname(std::move(nickname));
    }
    QCoro::Task<void> updateBio(QString bio) override {
        return service<UserService>().updateBio(std::move(bio));
    }
    QCoro::Task<std::optional<QByteArray>> chooseAvatar(AvatarComposeHooks hooks) override {
        // Only the size limit is set, 20 * 1024 * 1024 = 20971520 bytes; the other rules keep
        // their defaults.
        return chooseAvatarOnPicker({.maxBytes = kProfileAvatarMaxBytes}, std::move(hooks));
    }
    QCoro::Task<void> updateAvatar(QByteArray image) override {
        return service<UserService>().updateAvatar(std::move(image));
    }
    QCoro::Task<std::optional<QString>> preference(QString category, QString key) override {
        return service<PreferencesService>().get(std::move(category), std::move(key));
    }
    QCoro::Task<void> setPreference(QString category, QString key, QString value) override {
        return service<PreferencesService>().set(std::move(category), std::move(key),
                                                 std::move(value));
    }
    // No system push service on this desktop: nothing arrives while the app is closed.
    QCoro::Task<bool> pushEnabled() override { co_return false; }

private:
    // Uses get, so the service has to be in the graph's bag already.
    template <class T> T& service() const { return _graph->services().get<T>(); }

    AppSession& _session;
    std::shared_ptr<AccountSession> _graph;
};

// The application's theme, message text size and language, saved through the application.
class AppDeviceLook final : public DeviceLook, public vexo::Emitter {
public:
    explicit AppDeviceLook(App& app) : _app(app) {
        // Three separate sources are relayed as one signal, so a listener of changes() learns that
        // something changed but not which, and has to read the values again.
        addDispose(vexo::subscribe(theme(), [this] { notifyListeners(); }));
        addDispose(vexo::subscribe(app.messageTextSize(), [this] { notifyListeners(); }));
        addDispose(vexo::subscribe(currentLanguage(), [this] { notifyListeners(); }));
    }
    // The subscriptions call back into this object, so they are disposed before its members go.
    ~AppDeviceLook() override { dispose(); }

    vexo::Emitter& changes() override { return *this; }
    Brightness brightness() const override { return theme().mode(); }
    void setBrightness(Brightness brightness) override { _app.setAppearance(brightness); }
    int messageTextSize() const override { return _app.messageTextSize().value(); }
    void setMessageTextSize(int size) override { _app.setMessageTextSize(size); }
    QString languageCode() const override { return currentLanguage().locale().language; }
    void setLanguage(const QString& languageCode) override {
        // Only the language is given; the locale's other two fields stay empty.
        _app.setLocale(UiLocale{languageCode, {}, {}});
    }

private:
    App& _app;
};

} // namespace

std::shared_ptr<SettingsAccount> makeSettingsAccount(AppSession& session) {
    return std::make_shared<GraphSettingsAccount>(session);
}

SettingsContext makeSettingsContext(App& app) {
    AppSession& session = app.session();
    vexo::XRouter& router = app.router();
    // The router is captured by reference, and the application behind it must outlive every copy
    // of this callback.
    auto push = [&router](vexo::ScreenPtr screen) {
        return router.push(std::move(screen)).promise();
    };
    auto toast = [&app](const QString& text) { app.toast().show(text); };
    // The logout and password callbacks below each keep a copy of this, so they do not depend on
    // this function's locals after it returns.
    const AuthContext auth{session, push, toast};
    return SettingsContext{
        .account = [&session] { return makeSettingsAccount(session); },
        .look = std::make_shared<AppDeviceLook>(app),
        .push = push,
        .toast = toast,
        .confirmLogout = [auth] { vexo::detach(confirmLogout(auth)); },
        .openChangePassword = [auth] { auth.push(std::make_shared<PasswordPage>(auth)); },
        .makeChatFolders = [&session]() -> vexo::ScreenPtr {
            // The page receives a way to make a home session, not a finished one, so each call
            // builds a new object that the caller owns.
            return std::make_shared<ChatFoldersPage>(FolderScreensContext{
                .session = [&session]() -> std::unique_ptr<HomeSession> {
                    return std::make_unique<AccountHomeSession>(session);
                },
                .now = [] { return QDateTime::currentMSecsSinceEpoch(); },
            });
        },
        .reconnect = appSessionReconnect(),
    };
}

SettingsPanel* makeSettingsPanel(App& app, SettingsPanel::SelectDetail selectDetail,
                                 QWidget* parent) {
    // By Qt's rule a parent deletes its children; with a null parent the caller has to delete the
    // panel.
    return new SettingsPanel(makeSettingsContext(app), std::move(selectDetail), parent);
}

} // namespace tovik
