#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace orvane {

// Starts the desktop's default application on a file or folder.
class FileLauncher {
public:
    virtual ~FileLauncher() = default;
    // Whether the desktop accepted it.
    virtual bool launch(const QString& path) = 0;
};

std::unique_ptr<FileLauncher> makeDesktopFileLauncher();

// The desktop's file chooser. Each call answers `done` exactly once, on the main thread, with
// the chosen path or nothing when the user cancelled.
class FileDialogs {
public:
    using Done = std::function<void(std::optional<QString> path)>;

    virtual ~FileDialogs() = default;
    // One existing file; `nameFilters` as QFileDialog takes them, empty for every file.
    virtual void pickOne(QWidget* parent, const QStringList& nameFilters, Done done) = 0;
    // Where to save a copy, starting from `suggestedName`. Choosing an existing file is only
    // answered after the user agreed to replace it.
    virtual void saveAs(QWidget* parent, const QString& suggestedName, Done done) = 0;
};

std::unique_ptr<FileDialogs> makeQtFileDialogs();

// Shows a file selected in the desktop's file manager.
class FolderRevealer {
public:
    virtual ~FolderRevealer() = default;
    virtual void reveal(const QString& path) = 0;
};

// Asks the file manager on `bus` (org.freedesktop.FileManager1 ShowItems); when none answers,
// the file's folder is opened with `openFolder` instead.
class FileManagerRevealer final : public FolderRevealer {
public:
    using OpenFolder = std::function<void(const QString& folder)>;

    FileManagerRevealer(QDBusConnection bus, OpenFolder openFolder);

    void reveal(const QString& path) override;

private:
    QDBusConnection _bus;
    OpenFolder _openFolder;
    QObject _context;
};

} // namespace orvane
