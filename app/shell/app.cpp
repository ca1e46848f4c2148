/*
 * Assembles the application object and hands out the services that screens share. Start-up works
 * in dependency order: database, configuration, session, then the store, and the object is
 * constructed only once the store is initialised, because its constructor already reads the
 * session from it. Chats, peeks, banners and toasts are made on first use and reach one another
 * through callbacks that capture the App. The destructor therefore drops them while the store
 * still holds the router, session and device those callbacks ask for. The pointer behind app() is
 * not owned here; the start-up publishes it separately.
 */
#include "app/shell/app.h"

#include "app/core/config/server_config_service.h"
#include "app/core/db/device_db.h"
#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/core/platform/data_roots.h"
#include "app/core/platform/device.h"
#include "app/core/platform/secure_store_client.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/core/session/session_auth.h"
#include "app/l10n/current_l10n.h"
#include "app/models/keyboard.h"
#include "app/models/x_url.h"
#include "app/pages/chat/chat_page.h"
#include "app/shell/account_wiring.h"
#include "app/shell/chat_peek_opener.h"
#include "app/shell/chat_screens.h"
#include "app/shell/push_banners.h"
#include "app/shell/window_focus.h"
#include "app/widgets/in_app_banner.h"
#include "app/widgets/link_launcher.h"
#include "app/widgets/message/message_link_actions.h"
#include "app/widgets/message/message_menu.h"
#include "app/widgets/pressable.h"
#include "app/widgets/radial_progress.h"
#include "app/widgets/rich_clipboard.h"
#include "app/widgets/text_block.h"
#include "app/widgets/toast.h"
#include "app/widgets/transitions.h"
#include "vexo/src/anim/x_insets.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/core/app_lifecycle.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/drop/x_drop.h"
#include "vexo/src/navi/default_transition.h"
#include "vexo/src/navi/x_app.h"
#include "vexo/src/navi/x_route_parser.h"
#include "vexo/src/navi/x_router.h"
#include "vexo/src/window/x_keyboard.h"
#include "vexo/src/window/x_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tovik {
namespace {

// Keys in the device database's local preferences. Changing one leaves the choice saved under the
// old key unread.
const QString kLocalePref = QStringLiteral("ui_locale");
const QString kAppearancePref = QStringLiteral("ui_appearance");
const QString kTextSizePref = QStringLiteral("ui_message_text_size");

// Sizes match exactly, with no rounding to the nearest entry. The default size must stay in this
// list.
constexpr std::array<int, 7> kMessageTextSizes{14, 15, 16, 17, 19, 23, 26};

// Not owned. publishApp sets it, and the destructor clears it if it still points to the App being
// destroyed.
App* publishedApp = nullptr;

// The native window regained focus: the focused text field lets go of the focus and takes it
// again after the next frame, so that its input method attaches to the window anew.
void refocusTextField() {
    // A QPointer, because the widget may be deleted before the next frame; the callback then finds
    // null and does nothing.
    QPointer<QWidget> focused = QApplication::focusWidget();
    if (!focused) {
        return;
    }
    focused->clearFocus();
    vexo::frameTicker().afterNextFrame([focused] {
        if (focused) {
            focused->setFocus(Qt::OtherFocusReason);
        }
    });
}

} // namespace

// Works on a copy and fills only what the caller left empty, apart from the session's data root.
// The messenger is settled before the credentials because the default credential store is built
// over it. A caller that supplies credentials may end up without a messenger, so later users must
// allow for null.
AppEnvironment AppEnvironment::withDefaults() const {
    AppEnvironment filled = *this;
    if (filled.dataRoot.isEmpty()) {
        filled.dataRoot = appDataRoot();
    }
    if (!filled.messenger) {
        filled.messenger = vexo::defaultMessenger();
    }
    if (!filled.credentials) {
        if (!filled.messenger) {
            throw std::logic_error("no credential store and no host to reach the secure store");
        }
        filled.credentials = std::make_shared<SecureStoreClient>(*filled.messenger);
    }
    if (filled.serviceEnvironment.isEmpty()) {
        filled.serviceEnvironment = QStringLiteral(TOVIK_ENVIRONMENT);
    }
    // Replaced even when the caller set it, so that the session and the device database use the
    // same root.
    filled.session.dataRoot = filled.dataRoot;
    if (!filled.session.wireBoundServices) {
        filled.session.wireBoundServices = wireAccountServices;
    }
    return filled;
}

bool App::isAllowedMessageTextSize(int size) {
    return std::find(kMessageTextSizes.begin(), kMessageTextSizes.end(), size) !=
           kMessageTextSizes.end();
}

namespace {

// The router once the store holds what it is made over.
QCoro::Task<std::shared_ptr<vexo::XRouter>> resolveRouter(vexo::Store& s,
                                                          decltype(AppScreens::router) make) {
    auto parser = co_await s.resolve<vexo::XRouteParser>();
    auto appSession = co_await s.resolve<AppSession>();
    auto language = co_await s.resolve<CurrentLanguage>();
    co_return make(*language, parser, appSession);
}

} // namespace

// Both arguments are taken by value and so live in the coroutine's frame across its awaits. If a
// later step throws, the locals are destroyed in reverse order: the store and the session go
// before the configuration and the database they depend on.
QCoro::Task<std::unique_ptr<App>> App::production(AppEnvironment given, AppScreens screens) {
    AppEnvironment environment = given.withDefaults();
    std::unique_ptr<db::DeviceDb> deviceDb =
        co_await db::DeviceDb::openAt(environment.dataRoot, *environment.credentials);
    const ConfigCipher& cipher = environment.cipher ? *environment.cipher : ConfigCipher::builtin();
    std::unique_ptr<ServerConfigService> configs = ServerConfigService::load(
        *deviceDb,
        environment.packagedConfig ? *environment.packagedConfig : packagedServerConfig(), cipher);
    const UiLocale locale =
        appLocaleFor(deviceDb->getLocalPref(kLocalePref), environment.platformLocale);
    restoreAppearance(*deviceDb);

    std::shared_ptr<AppSession> session = AppSession::forEnvironment(
        environment.serviceEnvironment, *configs, *deviceDb, environment.session);
    // The language is in force before the sign-in is restored and before the router is made over
    // it.
    currentLanguage().setLocale(locale);
    co_await session->restoreSession();

    auto overlay = std::make_shared<RootOverlay>();
    auto store = std::make_unique<vexo::Store>();
    store->add<AppSession>(session);
    store->add<vexo::XRouteParser>(screens.routeParser());
    store->add<CurrentLanguage>(currentLanguage());
    // Frames for every animation: the one ticker of the process.
    store->add<vexo::FrameTicker>(vexo::frameTicker());
    // This factory resolves Device, which is registered further down. That works because lazy
    // entries are resolved during init() and not at registration.
    store->addLazy<Keyboard>([](vexo::Store& s) -> QCoro::Task<std::shared_ptr<Keyboard>> {
        auto device = co_await s.resolve<Device>();
        auto keyboard = std::make_shared<Keyboard>(vexo::XKeyboard::instance(), *device);
        keyboard->refocusTextField = refocusTextField;
        co_return keyboard;
    });
    // The lambda is not a coroutine itself; it copies the captured function into resolveRouter's
    // parameters, so the running task does not depend on the lambda's captures.
    store->addLazy<vexo::XRouter>(
        [make = screens.router](vexo::Store& s) { return resolveRouter(s, make); });
    store->add<Config>(std::make_shared<Config>());
    std::function<QWindow*()> view = environment.view;
    if (!view) {
        // The window is looked up at each call and is null until the root widget publishes its
        // overlay, so Device can be created before a window exists. The lambda shares ownership of
        // the RootOverlay it reads.
        view = [overlay]() -> QWindow* {
            return overlay->overlay ? overlay->overlay->window()->windowHandle() : nullptr;
        };
    }
    store->addLazy<Device>([view](vexo::Store&) -> QCoro::Task<std::shared_ptr<Device>> {
        co_return std::make_shared<Device>(view, vexo::XInsets::instance(), vexo::appLifecycle());
    });
    store->add<RootOverlay>(overlay);
    store->add<vexo::Store>(*store);
    co_await store->init();

    SessionAuth& auth = session->account().auth();
    if (auth.signedIn()) {
        // Not awaited: the application object is returned without knowing how this ends.
        auth.reauthInBackground();
    }
    // The constructor is private, so std::make_unique could not call it.
    co_return std::unique_ptr<App>(new App(std::move(environment), std::move(screens),
                                           std::move(deviceDb), std::move(configs),
                                           std::move(store)));
}

// The window-focus initialiser calls session(), which reads _store. It relies on _store being
// declared before _windowFocus in the class, since members are initialised in declaration order,
// whatever the order of this list.
App::App(AppEnvironment environment, AppScreens screens, std::unique_ptr<db::DeviceDb> deviceDb,
         std::unique_ptr<ServerConfigService> configs, std::unique_ptr<vexo::Store> store)
    : _environment(std::move(environment))
    , _screens(std::move(screens))
    , _deviceDb(std::move(deviceDb))
    , _configs(std::move(configs))
    , _store(std::move(store))
    , _windowFocus(
          std::make_unique<WindowFocus>(vexo::XWindow::instance(), session().appFocused())) {
    // The hook receives the App by reference because this object has not been published yet and
    // app() cannot return it here.
    _screens.installMessageLinks(*this);
    // Pages slide in on narrow windows and fade in where they stand on wide ones.
    vexo::setDefaultScreenTransition(
        [](const vexo::ScreenSlot& slot) { return TovikTransitions::push(slot); });
    installChatCallbacks(session());
    installChatCallbacks(session().account());
}

// One body serves both the application session and the account graph, which have the same three
// callback members. The callbacks look up chats() when they fire, so installing them does not
// create the chat screens.
template <typename Target> void App::installChatCallbacks(Target& target) {
    target.onGroupDisbanded = [this](std::int64_t gid) { chats().groupDisbanded(gid); };
    target.onRemovedFromGroup = [this](std::int64_t gid, const proto::Dialog& dialog, bool swept) {
        // A banner of the group's message would open a chat the user no longer belongs to.
        if (_pushBanners) {
            // Reads the pointer instead of calling pushBanners(), which would build the banner
            // host only to remove nothing from it.
            _pushBanners->controller().removeGroupingKey(dialog.dialogId());
        }
        return chats().removedFromGroup(gid, dialog, swept);
    };
    target.onP2pDialogRemoved = [this](const QString& dialogId) {
        chats().p2pDialogRemoved(dialogId);
    };
}

ChatScreens& App::chats() {
    if (!_chats) {
        _chats = std::make_unique<ChatScreens>(router(), session(), _screens.chatContext,
                                               [this](const QString& text) { toast().show(text); });
    }
    return *_chats;
}

// Taps in a peek and on a banner both arrive here through their openChat callbacks, so the peek
// may be closed from within its own callback.
void App::openChatById(const QString& dialogId, std::optional<std::int64_t> messageId) {
    // The chat's live banner has nothing left to announce.
    pushBanners().controller().removeGroupingKey(dialogId);
    chatPeeks().close();
    chats().openChatById(dialogId, messageId);
}

void App::closeChat(const QString& dialogId) {
    // With no peek open the id is empty and equals no dialog id, so a peek of another chat, or
    // none, is left alone.
    if (chatPeeks().dialogId() == dialogId) {
        chatPeeks().close();
    }
    chats().closeChat(dialogId);
}

void App::showChatPeek(const QString& dialogId, QRectF origin) {
    chatPeeks().show(dialogId, origin);
}

// The callbacks look up the router and session at each use, while the link actions and clipboard
// are fetched now, which creates both. These two outlive the peeks: the destructor resets the
// peeks explicitly, and links and clipboard go only with the remaining members.
ChatPeekOpener& App::chatPeeks() {
    if (!_peeks) {
        ChatPeekOpener::Environment environment;
        environment.session = [this] { return &session(); };
        environment.push = [this](std::shared_ptr<vexo::Screen> screen) {
            router().push(std::move(screen));
        };
        environment.openChat = [this](const QString& dialogId) { openChatById(dialogId); };
        environment.links = messageLinkActions(links());
        environment.clipboard = &clipboard();
        // Unlike the push above, this one returns the promise of the screen's result, so the
        // composer can wait for it.
        environment.composerPush = [this](vexo::ScreenPtr screen) {
            return router().push(std::move(screen)).promise();
        };
        _peeks = std::make_unique<ChatPeekOpener>(std::move(environment));
    }
    return *_peeks;
}

// The order matters. Objects that call into the router, session or device go first, then the
// screens are popped while the router still exists, and the store is released last. The members
// left over are destroyed afterwards in reverse order of declaration, which puts the configuration
// before the database.
App::~App() {
    // Withdraws only itself, so destroying an App that is not the published one leaves the
    // published pointer intact.
    if (publishedApp == this) {
        publishedApp = nullptr;
    }
    _peeks.reset();
    _chats.reset();
    _pushBanners.reset();
    _toast.reset();
    _windowFocus.reset();
    // Whoever waits for a screen's result learns that it will not come.
    router().popAll();
    // The transition is process-wide and would otherwise stay installed after this App is gone.
    vexo::setDefaultScreenTransition({});
    // The session goes first; the work of its graphs stops at their guards, so the
    // configuration (it writes to the database) and then the database go after it.
    _store.reset();
}

// Static because production applies it before an App exists.
void App::restoreAppearance(db::DeviceDb& deviceDb) {
    if (deviceDb.getLocalPref(kAppearancePref) == QStringLiteral("dark")) {
        theme().setMode(Brightness::dark);
    }
}

// This and the getters below can answer without waiting because production awaited the store's
// init() before constructing the App. They must not be used after the destructor has released the
// store.
vexo::XRouter& App::router() {
    return _store->get<vexo::XRouter>();
}

RootOverlay& App::overlayKey() {
    return _store->get<RootOverlay>();
}

AppSession& App::session() {
    return _store->get<AppSession>();
}

Device& App::device() {
    return _store->get<Device>();
}

Keyboard& App::keyboard() {
    return _store->get<Keyboard>();
}

// The saved text is read once, on first use. A stored "17" gives 17; "18" parses but is not an
// allowed size, so it gives the default 16; a missing value becomes an empty string, fails to
// parse and also gives 16.
vexo::ValueEmitter<int>& App::messageTextSize() {
    if (!_messageTextSize) {
        int size = kDefaultMessageTextSize;
        bool ok = false;
        const int saved = _deviceDb->getLocalPref(kTextSizePref).value_or(QString()).toInt(&ok);
        if (ok && isAllowedMessageTextSize(saved)) {
            size = saved;
        }
        _messageTextSize = std::make_unique<vexo::ValueEmitter<int>>(size);
    }
    return *_messageTextSize;
}

TovikToastHost& App::toast() {
    if (!_toast) {
        TovikToastHost::Environment environment;
        environment.overlay = [this]() -> QWidget* { return overlayKey().overlay.data(); };
        environment.router = [this]() -> vexo::XRouter* { return &router(); };
        // Above the keyboard (on the desktop, the emoji panel in its place) or the bottom
        // padding, whichever is taller; it moves as either does.
        environment.bottomInset = [this] {
            // With a keyboard of 300 and a bottom padding of 34 the inset is 300; with the
            // keyboard at 0 it is 34.
            return std::max(keyboard().height(), device().viewPadding().value().bottom);
        };
        // Raw addresses of objects the store keeps alive, which is one reason the destructor drops
        // the toast host before the store.
        environment.insetSources = {&device().viewPadding(), &keyboard()};
        _toast = std::make_unique<TovikToastHost>(std::move(environment));
    }
    return *_toast;
}

// Banners and peeks need each other, but only inside callbacks that run later, so creating one
// does not recurse into creating the other.
PushBanners& App::pushBanners() {
    if (!_pushBanners) {
        PushBanners::Environment environment;
        environment.overlay = [this]() -> QWidget* { return overlayKey().overlay.data(); };
        environment.topPadding = [this] { return device().viewPadding().value().top; };
        environment.openChat = [this](const QString& dialogId,
                                      std::optional<std::int64_t> messageId) {
            openChatById(dialogId, messageId);
        };
        environment.expand = [this](const QString& dialogId, QRectF rect) {
            showChatPeek(dialogId, rect);
        };
        environment.peekDialogId = [this] { return chatPeeks().dialogId(); };
        _pushBanners = std::make_unique<PushBanners>(std::move(environment));
        // No banner announces a message of the chat the user is reading.
        _pushBanners->topChatDialogId = [this]() -> std::optional<QString> {
            // The peek takes precedence over the chat screen. With a peek of A open over chat B
            // the answer is A, so B does not count as the chat being read.
            if (auto peek = chatPeeks().dialogId()) {
                return peek;
            }
            return chats().topChatDialogId();
        };
    }
    return *_pushBanners;
}

RichClipboard& App::clipboard() {
    if (!_clipboard) {
        _clipboard = std::make_unique<RichClipboard>();
    }
    return *_clipboard;
}

vexo::XDrop* App::drop() {
    vexo::BinaryMessenger* messenger = _environment.messenger;
    if (!messenger) {
        return nullptr;
    }
    // The host's drop channel has one receiver on its messenger: this one, which goes with the
    // application, before the host's channels do.
    if (!_drop) {
        // Made on the first call and handed out again on later ones, so callers share one receiver
        // and do not own it.
        _drop = std::make_unique<vexo::XDrop>(*messenger);
    }
    return _drop.get();
}

LinkLauncher& App::links() {
    if (!_links) {
        LinkLauncher::Environment environment;
        environment.push = [this](vexo::ScreenPtr screen) {
            return router().push(std::move(screen)).promise();
        };
        environment.route = [this](const QUrl& url) {
            return _store->get<vexo::XRouteParser>().parse(url);
        };
        environment.toast = [this](const QString& text) { toast().show(text); };
        environment.copyText = [](const QString& text) {
            QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
        };
        // Captures the messenger pointer itself and not the App. It may be null and is passed on
        // as it is.
        environment.launch = [messenger = _environment.messenger](QString url) {
            return XUrl::launch(std::move(url), messenger);
        };
        // The menu is pushed as a screen, so the destructor's popAll() removes it as well.
        environment.showMenu = [this](const MenuLevel& level, QPoint globalPosition) {
            router().push(std::make_shared<MessageMenu>(level, globalPosition));
        };
        _links = std::make_unique<LinkLauncher>(std::move(environment));
    }
    return *_links;
}

// Only the language field is saved. The next start passes it to appLocaleFor together with the
// platform's locale.
void App::setLocale(const UiLocale& locale) {
    currentLanguage().setLocale(locale);
    _deviceDb->setLocalPref(kLocalePref, locale.language);
}

void App::setAppearance(Brightness brightness) {
    theme().setMode(brightness);
    // "light" is written out although restoreAppearance tests only for "dark": it has to overwrite
    // a "dark" saved earlier.
    _deviceDb->setLocalPref(kAppearancePref, brightness == Brightness::dark
                                                 ? QStringLiteral("dark")
                                                 : QStringLiteral("light"));
}

// The size is not checked here, so callers pass only values that isAllowedMessageTextSize accepts.
// Listeners are given the new size before it is saved.
void App::setMessageTextSize(int size) {
    messageTextSize().setValue(size);
    _deviceDb->setLocalPref(kTextSizePref, QString::number(size));
}

std::function<void()> App::showRadialProgress(const QString& label, std::function<void()> onCancel,
                                              vexo::ValueEmitter<double>& progress) {
    QWidget* overlay = overlayKey().overlay.data();
    if (!overlay) {
        // Without an overlay nothing is shown and onCancel is dropped uncalled. The caller still
        // gets a function it can call without testing it.
        return [] {};
    }
    // The namespace is spelled out because the member function of the same name hides the free
    // one.
    return tovik::showRadialProgress(*overlay, label, std::move(onCancel), progress);
}

// For code that may run before the boot or after the shutdown, such as the picture pipeline's
// account getter.
App* appOrNull() {
    return publishedApp;
}

// A call without a published object is a programming error and throws; it does not return a null
// to test for.
App& app() {
    if (!publishedApp) {
        throw std::logic_error("the application object does not exist before the boot");
    }
    return *publishedApp;
}

namespace detail {
// Takes no ownership, and null withdraws the object. A second call simply replaces the first
// pointer.
void publishApp(App* app) {
    publishedApp = app;
}
} // namespace detail

} // namespace tovik
