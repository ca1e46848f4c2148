/*
 * Takes the application from the start of the library to its first screen, and down again at quit.
 * RootHost owns Startup and shows one root widget at a time; Startup builds the App and hands
 * RootHost either the application's widget or the boot failure screen, whose retry leads back into
 * bootApp. Deep links that come too early wait in a queue that a successful boot empties. The root
 * widget refers to objects Startup owns, so at teardown it has to go first. Startup can be
 * destroyed while a boot is waiting, so its coroutines check a weak reference before they touch it
 * again.
 */
#include "app/shell/startup.h"

#include "app/core/db/boot_recovery.h"
#include "app/core/design/design_fonts.h"
#include "app/core/design/mono_font_license.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/chat/chat_page.h"
#include "app/shell/account_image_files.h"
#include "app/shell/app.h"
#include "app/shell/app_router.h"
#include "app/shell/app_screen_contexts.h"
#include "app/shell/boot_failure_app.h"
#include "app/shell/message_link_wiring.h"
#include "app/shell/run_events.h"
#include "app/shell/tovik_app.h"
#include "app/widgets/kit_accessibility.h"
#include "app/widgets/toast.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/channels/method_codec.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/log.h"
#include "vexo/src/core/process_clock.h"
#include "vexo/src/crash/x_crash.h"
#include "vexo/src/navi/x_route_information_provider.h"
#include "vexo/src/navi/x_router.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QUrl>

#include <chrono>
#include <cstdlib>
#include <cxxabi.h>
#include <execinfo.h>
#include <functional>
#include <typeinfo>

namespace tovik {
namespace {

const vexo::Logger& bootLog() {
    static const auto logger = vexo::Log::tag(QStringLiteral("boot"));
    return logger;
}

const QString kNavigationChannel = QStringLiteral("vexo/navigation");

// The demangler hands over a malloc'd buffer, hence the free, which accepts null as well. When it
// reports a failure the mangled name is used, so the log still names the type.
QString readableTypeName(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : type.name());
    std::free(demangled);
    return name;
}

// Logs the first frame the window paints after the application's root was put in it: the
// cold-start figure.
class FirstFrameTrace final : public QObject {
public:
    // As a child of the watched widget the trace goes with it if no paint ever comes. The figure
    // logged is the time already spent plus the time since: 400 ms at construction and a paint 35
    // ms later give 435.
    FirstFrameTrace(QWidget& watched, qint64 sinceEntryMs)
        : QObject(&watched), _sinceEntryAtRun(sinceEntryMs) {
        _sinceRun.start();
        watched.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A filter sees the event before the widget does, so the time is taken as the painting
        // begins. The flag keeps the log to one line although the object itself lives until its
        // deferred deletion.
        if (event->type() == QEvent::Paint && !_done) {
            _done = true;
            watched->removeEventFilter(this);
            bootLog().i("first frame",
                        {{"sinceProcessStartMs", vexo::millisecondsSinceProcessStart()},
                         {"sinceEntryMs", _sinceEntryAtRun + _sinceRun.elapsed()}});
            deleteLater();
        }
        // The event has to go on to the widget, or its first paint would be swallowed.
        return false;
    }

private:
    qint64 _sinceEntryAtRun;
    QElapsedTimer _sinceRun;
    bool _done = false;
};

// A retry may be asked for after the start-up has gone; it then finishes without doing anything.
QCoro::Task<void> retryBoot(vexo::Weak<Startup> startup) {
    if (startup) {
        co_await startup->bootApp();
    }
}

// The resets hold the recovery and the credential store it uses for as long as they run: the
// start-up that made them may be gone by then.
QCoro::Task<void> resetAccount(std::shared_ptr<BootRecovery> recovery,
                               [[maybe_unused]] std::shared_ptr<CredentialStore> credentials) {
    // `credentials` is not read: a coroutine's parameters live in its frame, so naming it there is
    // what keeps the store alive until the reset is done.
    co_await recovery->resetAccountData();
}

QCoro::Task<void> resetDevice(std::shared_ptr<BootRecovery> recovery,
                              [[maybe_unused]] std::shared_ptr<CredentialStore> credentials) {
    co_await recovery->resetDeviceState();
}

} // namespace

// Holds at most 64 frames, of which the first is dropped and the rest renumbered from the caller:
// five captured frames give lines #0 to #3. The symbols come as one malloc'd block, so a single
// free releases them; if they can't be had, each line shows "?".
vexo::StackTrace captureStackTrace() {
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    char** symbols = ::backtrace_symbols(frames, count);
    QStringList lines;
    // Frame 0 is this function.
    for (int i = 1; i < count; ++i) {
        lines << QStringLiteral("#%1 %2").arg(i - 1).arg(
            QString::fromLocal8Bit(symbols ? symbols[i] : "?"));
    }
    std::free(symbols);
    return {lines.join(QLatin1Char('\n'))};
}

// The task is taken by value so that it lives in this coroutine's frame while it runs. The trace
// logged is that of the catch, since the stack of the throw has been unwound by then.
QCoro::Task<void> runGuarded(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        vexo::Log::e("uncaught zone error", std::current_exception(), captureStackTrace());
    }
}

// ---------------------------------------------------------------------------------------------
// RootHost

RootHost::RootHost(AppEnvironment environment, QWidget* parent)
    : QWidget(parent), _startup(std::make_unique<Startup>(std::move(environment), *this)) {
    setObjectName(QStringLiteral("TovikAppRoot"));
    installKitAccessibility();
    setAutoFillBackground(true);
    // The host's plug-ins and channels go once the event loop has stopped: the application
    // ends before that, while the loop still runs.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &RootHost::end);
}

RootHost::~RootHost() {
    // The screens go before the application object whose router and session they show.
    delete _current.data();
    // After end() both members are already empty, and this destructor has nothing left to do.
    _startup.reset();
}

void RootHost::start() {
    vexo::detach(runGuarded(_startup->bootstrap()));
}

// Runs its body once: a second call finds no start-up and returns.
void RootHost::end() {
    if (!_startup) {
        return;
    }
    // The graph is held weakly, because a strong reference here would keep alive the very thing
    // the wait below is for. Without an application the reference is empty and counts as expired
    // at once.
    App* app = _startup->app();
    const std::weak_ptr<AccountSession> graph =
        app ? app->session().accountPtr() : std::shared_ptr<AccountSession>();
    // Copied out now because the environment goes with the start-up. The messenger itself is still
    // asked below, so it has to outlive Startup.
    vexo::BinaryMessenger* messenger = _startup->environment().messenger;
    delete _current.data();
    _startup.reset();
    QElapsedTimer ending;
    ending.start();
    const bool ended = runEventsUntil(
        [&] { return graph.expired() && (!messenger || messenger->unansweredCalls() == 0); },
        kEndLimit);
    if (!ended) {
        // Running out of time is only logged; the quit goes on either way.
        qWarning("App: quit after %lld ms with the account %s and %zu calls unanswered",
                 static_cast<long long>(ending.elapsed()), graph.expired() ? "ended" : "still up",
                 messenger ? messenger->unansweredCalls() : std::size_t{0});
    }
}

// Passing the root already shown keeps it and just lays it out and shows it again. A different one
// replaces the old, which is hidden at once because its deletion waits for the event loop.
void RootHost::run(QWidget* root) {
    if (_current && _current != root) {
        QWidget* previous = _current;
        previous->hide();
        // Later: the call may come from inside the previous root (its retry button).
        previous->deleteLater();
    }
    _current = root;
    // Qt hides a widget when its parent is set, so the show below is needed even for a root that
    // was visible. The geometry comes first so that it appears at full size.
    root->setParent(this);
    root->setGeometry(rect());
    root->show();
}

// The cast gives null both for another kind of root and for none at all.
BootFailureApp* RootHost::failureScreen() const {
    return qobject_cast<BootFailureApp*>(_current.data());
}

// No layout manages the root, so its size is passed on by hand. There is none before the first run
// and after end().
void RootHost::resizeEvent(QResizeEvent*) {
    if (_current) {
        _current->setGeometry(rect());
    }
}

// ---------------------------------------------------------------------------------------------
// Startup

Startup::Startup(AppEnvironment environment, RootHost& root)
    : _environment(environment.withDefaults())
    , _root(root)
    , _recovery(std::make_shared<BootRecovery>(_environment.dataRoot, *_environment.credentials)) {
    // Zero point of the "sinceEntryMs" figure that the first frame trace logs.
    _sinceEntry.start();
    // Deep links arrive from the host as soon as it has started the library, possibly before
    // the application runs: they wait for it.
    if (_environment.messenger) {
        // The messenger may call the handler after this object has gone, so it holds a weak
        // reference and answers "not implemented" then, as it does for another method or an
        // argument that yields no url.
        const auto self = vexo::weak(this);
        vexo::MethodChannel(*_environment.messenger, kNavigationChannel,
                            vexo::JsonMethodCodec::instance())
            .setMethodCallHandler([self](const vexo::MethodCall& call, vexo::MethodResult result) {
                const auto url = vexo::toString(call.arguments);
                auto* startup = self.get();
                if (!startup || call.method != QLatin1String("pushRoute") || !url) {
                    result.notImplemented();
                    return;
                }
                startup->pushRoute(*url);
                // Success means the route was accepted: it may still be waiting in the queue.
                result.success();
            });
    }
}

Startup::~Startup() {
    dropWeak(); // what the destructor settles must already see this object gone
    // Withdrawn before the object is destroyed, so that nothing its destructor reaches finds a
    // half-destroyed application through the published pointer.
    detail::publishApp(nullptr);
    _app.reset();
}

QCoro::Task<void> Startup::bootstrap() {
    const auto self = vexo::weak(this);
    installDesignFonts();
    registerMonoFontLicense();
    installImagePipeline();
    vexo::Log::configure(_environment.logSink ? _environment.logSink : vexo::Log::standardSink());
    // Failures of work started without a waiter are errors of the guarded zone.
    const vexo::ErrorHandlers captured = vexo::installErrorHandlers({});
    // The ui and worker handlers returned by the call above are passed on as they were; only the
    // one between them is replaced. It skips errors already reported, which would otherwise be
    // logged twice.
    vexo::installErrorHandlers({captured.ui,
                                [](std::exception_ptr error) {
                                    if (!vexo::Log::isReported(error)) {
                                        vexo::Log::e("uncaught zone error", error);
                                    }
                                },
                                captured.worker});
    // Crash reports of earlier runs are logged while the boot goes on.
    vexo::XCrash::startDrainAndReport(_environment.messenger);
    if (!self) {
        co_return;
    }
    co_await bootApp();
}

namespace {

// The application's screens: its routes, its router, the chat route's context and its message
// links.
AppScreens appScreens() {
    // These are factories, not finished objects: the language, parser and session the router needs
    // arrive as arguments when it is made.
    AppScreens screens;
    screens.routeParser = [] { return makeAppRouteParser(); };
    screens.router = [](vexo::Emitter& language, std::shared_ptr<vexo::XRouteParser> parser,
                        std::shared_ptr<AppSession> session) -> std::shared_ptr<vexo::XRouter> {
        return std::make_shared<AppRouter>(language, std::move(parser), std::move(session));
    };
    screens.chatContext = [] { return appChatContext(); };
    screens.installMessageLinks = installAppMessageLinks;
    return screens;
}

} // namespace

// The catch blocks only record what happened, because C++ forbids co_await inside a handler and
// the account recovery has to be awaited. One of two things holds after them: `built` is set, or
// `error` is.
QCoro::Task<void> Startup::bootApp() {
    const auto self = vexo::weak(this);
    std::unique_ptr<App> built;
    bool accountFailure = false;
    std::exception_ptr error;
    QString stack;
    try {
        built = co_await App::production(_environment, appScreens());
    } catch (const AccountBootFailure& failure) {
        accountFailure = true;
        error = failure.error();
        // The trace the failure carries is preferred; the one captured here shows only where it
        // was caught.
        stack = failure.stackTrace().isEmpty() ? captureStackTrace().text : failure.stackTrace();
    } catch (...) {
        error = std::current_exception();
        stack = captureStackTrace().text;
    }
    // If the start-up went during the wait, an application that was built is destroyed with this
    // coroutine's locals.
    if (!self) {
        co_return;
    }
    if (built) {
        succeeded(std::move(built));
        co_return;
    }
    // Other failures don't go through the account recovery, so they can't lead to its automatic
    // reset.
    if (!accountFailure) {
        vexo::Log::e("boot failed", error, vexo::StackTrace{stack});
        _recovery->persistBootError(describeException(error), stack);
        showFailure(error, stack);
        co_return;
    }

    vexo::Log::e("account boot failed", error, vexo::StackTrace{stack});
    // Written before the recovery is awaited, so the record exists even if the start-up goes
    // during that wait.
    _recovery->persistBootError(describeException(error), stack);
    std::shared_ptr<BootRecovery> recovery = _recovery;
    const bool reset = co_await recovery->handleAccountBootFailure();
    if (!self) {
        co_return;
    }
    if (reset) {
        // The third strike in a row: the account data is gone, the boot runs signed out.
        co_await bootApp();
        co_return;
    }
    showFailure(error, stack);
}

void Startup::succeeded(std::unique_ptr<App> app) {
    _app = std::move(app);
    // Stored and published before the root widget is built, which keeps a reference to it.
    detail::publishApp(_app.get());
    // A boot that succeeds breaks the run of failures, so only consecutive ones add up to a reset.
    _recovery->clearBootStrikes();
    vexo::detach(_app->session().refreshServerConfig());

    auto* root = new TovikApp(*_app);
    // Installed before the root is shown, so the first paint can't be missed.
    traceFirstFrame(root->dot());
    _root.run(root);
    if (_app->session().savedSignInOutOfReach()) {
        // Signed out for want of a keyring: say why, or the user would think the sign-in lost.
        _app->toast().hold(l10n().signInNotKept());
    }

    const auto& active = _app->router().activeScreen();
    bootLog().i("booted", {{"screen", active ? readableTypeName(typeid(*active)) : QString()}});
    // The list is taken out first because pushRoute may append to it. This has to follow the run
    // of the root above: until then pushRoute would only queue the routes again.
    for (const QString& url : std::exchange(_pendingRoutes, {})) {
        pushRoute(url);
    }
}

void Startup::showFailure(std::exception_ptr error, const QString& stackTrace) {
    // A retry that fails again updates the screen in place, so the widget whose button started it
    // stays.
    if (BootFailureApp* screen = _root.failureScreen()) {
        screen->showFailure(std::move(error), stackTrace);
        return;
    }
    // Retrying needs the start-up and holds it weakly; the resets need only the recovery and its
    // store, and share ownership of both.
    BootFailureActions actions{
        [self = vexo::weak(this)] { return retryBoot(self); },
        [recovery = _recovery, credentials = _environment.credentials] {
            return resetAccount(recovery, credentials);
        },
        [recovery = _recovery, credentials = _environment.credentials] {
            return resetDevice(recovery, credentials);
        },
    };
    _root.run(new BootFailureApp(std::move(error), stackTrace, std::move(actions),
                                 _environment.platformLocale));
}

// While the failure screen is up routes keep collecting, and are delivered in their order of
// arrival if a retry succeeds.
void Startup::pushRoute(const QString& url) {
    if (!_app || !_root.current() || _root.failureScreen()) {
        _pendingRoutes << url;
        return;
    }
    if (auto* provider = _app->router().routeInformationProvider()) {
        provider->pushUrl(QUrl(url));
    }
}

void Startup::traceFirstFrame(QWidget& content) {
    new FirstFrameTrace(content, _sinceEntry.elapsed());
}

} // namespace tovik
