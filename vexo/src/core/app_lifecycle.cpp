/*
 * Supplies the process-wide resumed state, either from an installed manual lifecycle or from a
 * Qt-backed one created on first need. Both notify only when the state really flips. The source is
 * chosen anew on each lookup, so listeners stay with the object they subscribed to when another is
 * installed later.
 */
#include "vexo/src/core/app_lifecycle.h"

#include <QGuiApplication>

namespace vexo {
namespace {

class QtAppLifecycle final : public AppLifecycle {
public:
    QtAppLifecycle() {
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        // The static instance is built once, so without a GUI application at that moment it
        // reports resumed from then on.
        if (!app) {
            return;
        }
        _resumed = QGuiApplication::applicationState() == Qt::ApplicationActive;
        _connection = QObject::connect(app, &QGuiApplication::applicationStateChanged, app,
                                       [this](Qt::ApplicationState state) {
                                           const bool resumed = state == Qt::ApplicationActive;
                                           // Qt has several states that are not active; moving
                                           // from inactive to hidden changes nothing here and
                                           // stays silent.
                                           if (resumed != _resumed) {
                                               _resumed = resumed;
                                               notifyListeners();
                                           }
                                       });
    }
    ~QtAppLifecycle() override { QObject::disconnect(_connection); }

    bool isResumed() const override { return _resumed; }

private:
    bool _resumed = true;
    QMetaObject::Connection _connection;
};

// Returns a reference to the pointer so that ManualAppLifecycle can both read and replace it.
AppLifecycle*& installed() {
    static AppLifecycle* lifecycle = nullptr;
    return lifecycle;
}

} // namespace

AppLifecycle& appLifecycle() {
    if (auto* lifecycle = installed()) {
        return *lifecycle;
    }
    static QtAppLifecycle qtLifecycle;
    return qtLifecycle;
}

ManualAppLifecycle::ManualAppLifecycle(bool resumed) : _resumed(resumed), _previous(installed()) {
    installed() = this;
}

// Puts back the lifecycle that was installed at construction, so nested ones must be destroyed in
// reverse order of creation.
ManualAppLifecycle::~ManualAppLifecycle() {
    installed() = _previous;
}

void ManualAppLifecycle::setResumed(bool resumed) {
    if (resumed != _resumed) {
        _resumed = resumed;
        notifyListeners();
    }
}

} // namespace vexo
