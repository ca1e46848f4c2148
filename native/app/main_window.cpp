/*
 * Restores the window's saved geometry during construction and writes it back on each close event;
 * one QSettings key links the two. The organization and application names must be set first,
 * because a default QSettings picks its store by them.
 */
#include "native/app/main_window.h"

#include <QCloseEvent>
#include <QSettings>

namespace orvane {
namespace {

const QString kFrameKey = QStringLiteral("MainWindow/frame");

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Tovik"));
    setMinimumSize(360, 480);
    resize(1024, 720);
    // Comes after resize(), so a stored frame replaces 1024 by 720.
    restoreFrame();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    saveFrame();
    QMainWindow::closeEvent(event);
}

void MainWindow::restoreFrame() {
    const QSettings settings;
    const auto frame = settings.value(kFrameKey).toByteArray();
    if (!frame.isEmpty()) {
        restoreGeometry(frame);
    }
}

void MainWindow::saveFrame() const {
    QSettings settings;
    settings.setValue(kFrameKey, saveGeometry());
}

} // namespace orvane
