/*
 * Reaches the desktop through Qt and D-Bus to start default applications, show file dialogs and
 * point the file manager at a file. The first two are handed out by factories behind their
 * interfaces. Dialogs and the D-Bus request return at once, and their outcome arrives later
 * through the event loop. A reveal that fails over the bus falls back to opening the containing
 * folder.
 */
#include "native/vexo/file_desktop.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

namespace orvane {
namespace {

class DesktopFileLauncherForFiles final : public FileLauncher {
public:
    bool launch(const QString& path) override {
        // fromLocalFile keeps characters such as "#" and "%" as part of the path instead of
        // reading them as URL syntax.
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
};

// Answers `done` once when the dialog finishes, then lets the dialog go.
void runDesktopFileDialog(QFileDialog* dialog, FileDialogs::Done done) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // finished comes for both accepting and cancelling, so one handler covers both outcomes. The
    // selection is read while the dialog still exists; it is deleted only after closing.
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, done = std::move(done)](int outcome) {
                         const QStringList chosen = dialog->selectedFiles();
                         if (outcome == QDialog::Accepted && !chosen.isEmpty()) {
                             done(chosen.first());
                         } else {
                             done(std::nullopt);
                         }
                     });
    dialog->open();
}

class QtFileDialogs final : public FileDialogs {
public:
    void pickOne(QWidget* parent, const QStringList& nameFilters, Done done) override {
        auto* dialog = new QFileDialog(parent);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        if (!nameFilters.isEmpty()) {
            dialog->setNameFilters(nameFilters);
        }
        runDesktopFileDialog(dialog, std::move(done));
    }

    void saveAs(QWidget* parent, const QString& suggestedName, Done done) override {
        auto* dialog = new QFileDialog(parent);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        // The dialog asks before it answers an existing file (its default).
        dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
        dialog->selectFile(suggestedName);
        runDesktopFileDialog(dialog, std::move(done));
    }
};

} // namespace

std::unique_ptr<FileLauncher> makeDesktopFileLauncher() {
    return std::make_unique<DesktopFileLauncherForFiles>();
}

std::unique_ptr<FileDialogs> makeQtFileDialogs() {
    return std::make_unique<QtFileDialogs>();
}

FileManagerRevealer::FileManagerRevealer(QDBusConnection bus, OpenFolder openFolder)
    : _bus(std::move(bus)), _openFolder(std::move(openFolder)) {}

void FileManagerRevealer::reveal(const QString& path) {
    // Worked out before the call because both fallbacks need it: "/a/b/c.txt" gives "/a/b".
    const QString folder = QFileInfo(path).absolutePath();
    if (!_bus.isConnected()) {
        _openFolder(folder);
        return;
    }
    auto message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                  QStringLiteral("/org/freedesktop/FileManager1"),
                                                  QStringLiteral("org.freedesktop.FileManager1"),
                                                  QStringLiteral("ShowItems"));
    message << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // The watcher and the handler both hang on _context, a member of this object, so a reply that
    // arrives after the revealer is gone never touches `this`.
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(message), &_context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &_context,
                     [this, watcher, folder] {
                         watcher->deleteLater();
                         if (watcher->isError()) {
                             _openFolder(folder);
                         }
                     });
}

} // namespace orvane
