#pragma once

#include "app/shell/app_environment.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/error_report.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>

namespace tovik {

class App;
class BootFailureApp;
class BootRecovery;
class Startup;

// The host's window content: it shows the running root widget (the application, or the boot
// failure screen), each filling it, and owns the start-up that decides which.
class RootHost : public QWidget {
public:
    explicit RootHost(AppEnvironment environment, QWidget* parent = nullptr);
    ~RootHost() override;

    // Runs the bootstrap in the guarded zone; returns at its first wait.
    void start();

    // Ends the application while the event loop still runs, as the program quits: the screens
    // and the application object go, then the loop runs until the account graph has ended and
    // the host's plug-ins have answered the application's last calls (for a few seconds at
    // most), so nothing the application started is left to end after the plug-ins and the
    // channels have gone. Afterwards the root shows nothing.
    void end();

    // Replaces the running root with `root` (now owned here).
    void run(QWidget* root);
    QWidget* current() const { return _current; }
    // The boot failure screen when it is the running root.
    BootFailureApp* failureScreen() const;
    Startup& startup() { return *_startup; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> _current;
    std::unique_ptr<Startup> _startup;
};

// Everything between the start of the library and the first screen: the process-wide set-up,
// building the application object, and the choice between the application and the boot
// failure screen, with the automatic reset after three consecutive account boot failures.
class Startup : public vexo::HasWeak {
public:
    Startup(AppEnvironment environment, RootHost& root);
    ~Startup();
    Startup(const Startup&) = delete;
    Startup& operator=(const Startup&) = delete;

    // Logging, fonts and the guarded zone's handlers, then the boot.
    QCoro::Task<void> bootstrap();
    // Builds the application and runs its root, or shows the boot failure screen.
    QCoro::Task<void> bootApp();

    // The application object after a successful boot; null before.
    App* app() const { return _app.get(); }
    BootRecovery& recovery() { return *_recovery; }
    const AppEnvironment& environment() const { return _environment; }

    // A route from the host (a deep link): delivered to the router once the application runs.
    void pushRoute(const QString& url);
    const QStringList& pendingRoutes() const { return _pendingRoutes; }

private:
    void succeeded(std::unique_ptr<App> app);
    void showFailure(std::exception_ptr error, const QString& stackTrace);
    void traceFirstFrame(QWidget& content);

    AppEnvironment _environment;
    RootHost& _root;
    std::shared_ptr<BootRecovery> _recovery;
    std::unique_ptr<App> _app;
    QStringList _pendingRoutes;
    QElapsedTimer _sinceEntry;
    // Coroutines of the start-up hold it weakly: once it is gone they stop.
};

// Runs `task` in the guarded zone: a failure that reaches it is logged as "uncaught zone error"
// and the process goes on.
QCoro::Task<void> runGuarded(QCoro::Task<void> task);

// The stack of the calling thread, one frame per line.
vexo::StackTrace captureStackTrace();

} // namespace tovik
