#pragma once

#include "app/core/design/theme_controller.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/current_l10n.h"
#include "app/shell/app_environment.h"
#include "vexo/src/async/store.h"
#include "vexo/src/core/emitter.h"

#include <QPointer>
#include <QRectF>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vexo {
class OverlayLayer;
class XDrop;
class XRouteParser;
class XRouter;
} // namespace vexo

namespace tovik {

namespace db {
class DeviceDb;
}

class AccountSession;
class AppSession;
class ChatPeekOpener;
class ChatScreens;
class Device;
class Keyboard;
class LinkLauncher;
class PushBanners;
class RichClipboard;
class ServerConfigService;
class TovikToastHost;
class WindowFocus;

// The root overlay as the root widget publishes it once it has built it (the "overlay key" of
// the store); null before that.
struct RootOverlay {
    QPointer<vexo::OverlayLayer> overlay;
};

// The application configuration object of the store; nothing asks it for anything yet.
struct Config {};

class App;
struct ChatContext;

// What the application object is given of the screens above it: the route parser, the router
// over the session in the current language, what a chat screen is given, and what hands the
// router's message links to an opener once the application object exists.
struct AppScreens {
    std::function<std::shared_ptr<vexo::XRouteParser>()> routeParser;
    std::function<std::shared_ptr<vexo::XRouter>(vexo::Emitter& language,
                                                 std::shared_ptr<vexo::XRouteParser> parser,
                                                 std::shared_ptr<AppSession> session)>
        router;
    std::function<ChatContext()> chatContext;
    std::function<void(App&)> installMessageLinks;
};

// The one application object of the process, built by the start-up with `production`: the
// service store (session, router, device metrics), the current language and message text
// size, and the presentation services every screen uses (toasts, the radial progress overlay),
// with the user's preferences saved in the device database.
class App {
public:
    static constexpr int kDefaultMessageTextSize = 16;
    static bool isAllowedMessageTextSize(int size);

    // Opens the device database, loads the server configuration, picks the locale, restores the
    // appearance, creates the session of the environment and restores its sign-in, fills the
    // store and waits for its lazy services, and re-authenticates in the background when
    // somebody is signed in. Fails with whatever those raise (an AccountBootFailure when the
    // saved account cannot be restored).
    static QCoro::Task<std::unique_ptr<App>> production(AppEnvironment environment,
                                                        AppScreens screens);

    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Applies the saved appearance: dark when "ui_appearance" says so, else as it is.
    static void restoreAppearance(db::DeviceDb& deviceDb);

    vexo::Store& store() { return *_store; }
    const AppEnvironment& environment() const { return _environment; }
    // The interface language; `setLocale` switches it and saves the choice.
    CurrentLanguage& language() { return currentLanguage(); }
    vexo::XRouter& router();
    RootOverlay& overlayKey();
    AppSession& session();
    Device& device();
    // What occupies the bottom of the window: the keyboard or the emoji panel.
    Keyboard& keyboard();
    db::DeviceDb& deviceDb() { return *_deviceDb; }
    ServerConfigService& configs() { return *_configs; }

    // Created on first use.
    vexo::ValueEmitter<int>& messageTextSize();
    TovikToastHost& toast();
    // The formatted-text clipboard of copy and paste in messages and the composer.
    RichClipboard& clipboard();
    // What opens and copies links tapped in messages.
    LinkLauncher& links();
    // The host's drags of files over the window and its folder zips: the process's receiver
    // when the application reaches the host through the default messenger, else one of its own
    // on its messenger; null without a messenger.
    vexo::XDrop* drop();
    // The in-app banners of incoming messages, and how they open their chats.
    PushBanners& pushBanners();

    // Opening and closing chat screens; the session's callbacks close them when a group or a
    // private dialog goes away.
    ChatScreens& chats();
    void openChatById(const QString& dialogId, std::optional<std::int64_t> messageId = {});
    void closeChat(const QString& dialogId);
    // The chat peek of a pulled-down banner, grown out of its rectangle (window coordinates).
    void showChatPeek(const QString& dialogId, QRectF origin);
    ChatPeekOpener& chatPeeks();

    void setLocale(const UiLocale& locale);
    void setAppearance(Brightness brightness);
    // Only allowed sizes are offered to the user.
    void setMessageTextSize(int size);

    // A modal overlay over the whole window: a progress ring with a close mark (a tap cancels)
    // and a label. Returns what removes it (once); without a root overlay, a remover that does
    // nothing.
    std::function<void()> showRadialProgress(const QString& label, std::function<void()> onCancel,
                                             vexo::ValueEmitter<double>& progress);

private:
    template <typename Target> void installChatCallbacks(Target& target);

    App(AppEnvironment environment, AppScreens screens, std::unique_ptr<db::DeviceDb> deviceDb,
        std::unique_ptr<ServerConfigService> configs, std::unique_ptr<vexo::Store> store);

    AppEnvironment _environment;
    AppScreens _screens;
    std::unique_ptr<db::DeviceDb> _deviceDb;
    std::unique_ptr<ServerConfigService> _configs;
    // Outlives the screens whose drop regions listen to it.
    std::unique_ptr<vexo::XDrop> _drop;
    // Holds the session, which uses the two above: declared after them, destroyed first.
    std::unique_ptr<vexo::Store> _store;
    std::unique_ptr<vexo::ValueEmitter<int>> _messageTextSize;
    std::unique_ptr<TovikToastHost> _toast;
    // The session's window-focus flag follows the window.
    std::unique_ptr<WindowFocus> _windowFocus;
    std::unique_ptr<RichClipboard> _clipboard;
    std::unique_ptr<LinkLauncher> _links;
    std::unique_ptr<PushBanners> _pushBanners;
    std::unique_ptr<ChatScreens> _chats;
    std::unique_ptr<ChatPeekOpener> _peeks;
};

// The application object once the start-up has built it; null before that.
App* appOrNull();
// The application object; only after a successful boot.
App& app();

namespace detail {
// The start-up publishes the object it built (and withdraws it when it goes).
void publishApp(App* app);
} // namespace detail

} // namespace tovik
