#include "app/app_main.h"

#include "vexo/src/channels/binary_messenger.h"

#include <QMainWindow>
#include <QWidget>
#include <QtDebug>

namespace {

// Until the application shell lands, the root is an empty surface that fills the window.
QWidget* createRoot(QMainWindow* window) {
    auto* root = new QWidget(window);
    root->setObjectName(QStringLiteral("TovikAppRoot"));
    root->setAutoFillBackground(true);
    return root;
}

} // namespace

extern "C" int tovik_app_main(const VexoHostContext* host) {
    if (!host || host->abiVersion != kVexoHostAbiVersion || !host->mainWindow || !host->messenger) {
        qCritical("App: unsupported host (abi %u)", host ? host->abiVersion : 0U);
        return 2;
    }
    vexo::setDefaultMessenger(host->messenger);
    host->mainWindow->setCentralWidget(createRoot(host->mainWindow));
    qInfo("App started");
    return 0;
}
