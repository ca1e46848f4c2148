#pragma once

#include "native/vexo/file_desktop.h"
#include "native/vexo/native_plugin.h"
#include "native/vexo/preview_window.h"
#include "native/vexo/scoped_access.h"
#include "vexo/src/channels/method_channel.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>

class QWidget;

namespace orvane {

// "vexo/file": the application's file actions.
//  "share" {"path", "sourceRect"?} shows a menu of what can be done with the file (copy it,
//    show it in its folder, open it) at the rectangle in the application's window;
//  "open" {"path", "bookmark"?} previews the file in a window of its own;
//  "pick" {"mimeTypes"?} lets the user choose one file;
//  "saveCopy" {"path"} copies a file where the user chooses;
//  "showInFolder" {"path", "bookmark"?} shows the file in the file manager;
//  "beginScopedAccess" {"bookmark"} / "endScopedAccess" {"path"} count the files the
//    application works on.
// Files are typed here, from their contents and names; files that could run code are never
// started, only shown in their folder.
class FilePlugin final : public NativePlugin, public std::enable_shared_from_this<FilePlugin> {
public:
    // What the plug-in reaches the desktop through; each empty member gets the real one.
    struct Desktop {
        std::unique_ptr<FileLauncher> launcher;
        std::unique_ptr<FileDialogs> dialogs;
        std::unique_ptr<FolderRevealer> revealer;
        // The application's window, or null when it has none.
        std::function<QWidget*()> window;
    };

    explicit FilePlugin(ScopedAccess::AccessProbe probe = {}, Desktop desktop = {});
    ~FilePlugin() override;

    void registerWith(PluginRegistrar& registrar) override;

    const ScopedAccess& scopedAccess() const { return _scoped; }
    // The preview "open" showed last, while it is open.
    PreviewWindow* preview() const { return _preview; }

    // QFileDialog name filters for the MIME types "pick" was given; empty shows every file.
    // "*/*", a wildcard other than image, video, audio or text, and a list that yields nothing
    // known all leave the dialog unfiltered.
    static QStringList pickNameFilters(const QStringList& mimeTypes);
    // The "pick" answer for a chosen file.
    static vexo::ValueMap pickedEntry(const QString& path);
    // Where the share menu points, in the window's coordinates: the "sourceRect" when it holds
    // four numbers, otherwise a 1 × 1 square at the centre of `window`.
    static QRect shareAnchor(const vexo::Value& arguments, const QSize& window);

private:
    void handle(const vexo::MethodCall& call, vexo::MethodResult result);
    void share(const vexo::MethodCall& call, vexo::MethodResult result);
    void open(const vexo::MethodCall& call, vexo::MethodResult result);
    void pick(const vexo::MethodCall& call, vexo::MethodResult result);
    void saveCopy(const vexo::MethodCall& call, vexo::MethodResult result);
    void showInFolder(const vexo::MethodCall& call, vexo::MethodResult result);
    void launchIfSafe(const QString& path);

    ScopedAccess _scoped;
    std::unique_ptr<FileLauncher> _launcher;
    std::unique_ptr<FileDialogs> _dialogs;
    std::unique_ptr<FolderRevealer> _revealer;
    std::function<QWidget*()> _window;
    QPointer<PreviewWindow> _preview;
};

} // namespace orvane
