/*
 * Answers the file channel's method calls, from the menu, preview, copy and reveal actions to
 * scoped access and thumbnails. A call enters through the registered handler, is matched by name
 * and takes its result object along to the one branch that answers it. Dialogs, menus and the
 * preview outlive the call that opened them, so callbacks that need the plugin hold a weak
 * reference and do nothing once it is gone. Starting a file from the menu or the preview goes
 * through launchIfSafe, which shows the file in its folder when it may not be started.
 */
#include "native/vexo/file_plugin.h"

#include "native/vexo/file_bookmark.h"
#include "native/vexo/file_save_copy.h"
#include "native/vexo/file_texts.h"
#include "native/vexo/file_typing.h"
#include "native/vexo/video_thumbnailer.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QThreadPool>
#include <QUrl>

#include <optional>
#include <set>

namespace orvane {
namespace {

const QString kFileChannel = QStringLiteral("vexo/file");
// Sent with "bad_args" by share, open, saveCopy and showInFolder, which each check the path before
// doing anything else.
const QString kFilePathRequired = QStringLiteral("path is required");

// The first visible window of the application when none is active.
QWidget* filePluginWindow() {
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // An open menu is a visible top-level widget too, and so is the preview; neither may stand
        // in for the application's window. When nothing is left the result is null: share then
        // answers an error, while pick and saveCopy open their dialog without a parent.
        if (widget->isVisible() && widget->isWindow() && !qobject_cast<QMenu*>(widget) &&
            widget->objectName() != QLatin1String("previewWindow")) {
            return widget;
        }
    }
    return nullptr;
}

// The path a bookmark names now, when it still names a file.
std::optional<QString> resolvedFileBookmarkPath(const vexo::Value& arguments) {
    const auto bookmark = vexo::bytesArg(arguments, QStringLiteral("bookmark"));
    if (!bookmark) {
        return std::nullopt;
    }
    const auto resolved = FileBookmark::resolve(*bookmark);
    if (const auto* found = std::get_if<FileBookmark::Resolved>(&resolved)) {
        return found->path;
    }
    return std::nullopt;
}

} // namespace

FilePlugin::FilePlugin(ScopedAccess::AccessProbe probe, Desktop desktop)
    : _scoped(std::move(probe))
    , _launcher(std::move(desktop.launcher))
    , _dialogs(std::move(desktop.dialogs))
    , _revealer(std::move(desktop.revealer))
    , _window(std::move(desktop.window)) {
    // The launcher has to be settled before the revealer, because the default revealer below
    // captures a raw pointer to it. That pointer stays valid as _launcher is declared before
    // _revealer and so is destroyed after it.
    if (!_launcher) {
        _launcher = makeDesktopFileLauncher();
    }
    if (!_dialogs) {
        _dialogs = makeQtFileDialogs();
    }
    if (!_revealer) {
        _revealer = std::make_unique<FileManagerRevealer>(
            QDBusConnection::sessionBus(),
            [launcher = _launcher.get()](const QString& folder) { launcher->launch(folder); });
    }
    if (!_window) {
        _window = filePluginWindow;
    }
}

FilePlugin::~FilePlugin() {
    // The preview may already be gone, in which case the QPointer is null and the delete does
    // nothing. Weak references no longer lock at this point, so the preview's callbacks cannot
    // reach the half-destroyed plugin.
    delete _preview.data();
}

void FilePlugin::registerWith(PluginRegistrar& registrar) {
    vexo::MethodChannel(registrar.messenger(), kFileChannel)
        .setMethodCallHandler(
            [weak = weak_from_this()](const vexo::MethodCall& call, vexo::MethodResult result) {
                if (auto self = weak.lock()) {
                    self->handle(call, std::move(result));
                }
            });
}

void FilePlugin::handle(const vexo::MethodCall& call, vexo::MethodResult result) {
    using Operation = void (FilePlugin::*)(const vexo::MethodCall&, vexo::MethodResult);
    // Operations that share the member signature are looked up here; the remaining methods have
    // their own calls below because they pass only the arguments or turn a returned value into the
    // answer.
    static const std::pair<QLatin1String, Operation> kFileOperations[] = {
        {QLatin1String("share"), &FilePlugin::share},
        {QLatin1String("open"), &FilePlugin::open},
        {QLatin1String("pick"), &FilePlugin::pick},
        {QLatin1String("saveCopy"), &FilePlugin::saveCopy},
        {QLatin1String("showInFolder"), &FilePlugin::showInFolder},
    };
    for (const auto& [name, operation] : kFileOperations) {
        if (call.method == name) {
            (this->*operation)(call, std::move(result));
            return;
        }
    }
    if (call.method == QLatin1String("beginScopedAccess")) {
        auto answer = _scoped.begin(call.arguments);
        if (auto* failure = std::get_if<ScopedAccess::Failure>(&answer)) {
            result.error(failure->code, failure->message);
        } else {
            result.success(std::move(std::get<vexo::ValueMap>(answer)));
        }
    } else if (call.method == QLatin1String("endScopedAccess")) {
        if (const auto failure = _scoped.end(call.arguments)) {
            result.error(failure->code, failure->message);
        } else {
            result.success();
        }
    } else if (call.method == QLatin1String("videoThumbnail")) {
        VideoThumbnailer::thumbnail(call.arguments, std::move(result));
    } else if (call.method == QLatin1String("videoThumbnails")) {
        VideoThumbnailer::thumbnails(call.arguments, std::move(result));
    } else {
        result.notImplemented();
    }
}

QRect FilePlugin::shareAnchor(const vexo::Value& arguments, const QSize& window) {
    const vexo::ValueMap* map = vexo::toMap(arguments);
    const vexo::Value* rect = map ? map->find(QStringLiteral("sourceRect")) : nullptr;
    if (rect) {
        const auto x = vexo::doubleArg(*rect, QStringLiteral("x"));
        const auto y = vexo::doubleArg(*rect, QStringLiteral("y"));
        const auto w = vexo::doubleArg(*rect, QStringLiteral("w"));
        const auto h = vexo::doubleArg(*rect, QStringLiteral("h"));
        // One missing or non-numeric side discards the whole rectangle. For a window of 800 × 600
        // the fallback is then the 1 × 1 square at (400, 300).
        if (x && y && w && h) {
            // The window's coordinates already grow downwards, as the application's do.
            return QRectF(*x, *y, *w, *h).toRect();
        }
    }
    return QRect(window.width() / 2, window.height() / 2, 1, 1);
}

void FilePlugin::share(const vexo::MethodCall& call, vexo::MethodResult result) {
    const auto path = vexo::stringArg(call.arguments, QStringLiteral("path"));
    if (!path) {
        result.error(QStringLiteral("bad_args"), kFilePathRequired);
        return;
    }
    // Looked up on each call, since the active window can change between calls.
    QWidget* window = _window();
    if (!window) {
        result.error(QStringLiteral("no_view"),
                     QStringLiteral("the application's window is missing"));
        return;
    }
    const FileTexts& texts = fileTexts();
    auto* menu = new QMenu(window);
    menu->setObjectName(QStringLiteral("fileShareMenu"));
    // The menu is created per call and frees itself on closing, which also drops the actions and
    // the paths they captured.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto weak = weak_from_this();
    menu->addAction(texts.copy, menu, [file = *path] {
        // The clipboard takes ownership of the data. The URL lets a file manager paste the file
        // itself, while the text gives a text field its path. This action needs nothing from the
        // plugin, so it works even after the plugin is gone.
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(file)});
        data->setText(file);
        QApplication::clipboard()->setMimeData(data);
    });
    menu->addAction(texts.showInFolder, menu, [weak, file = *path] {
        if (auto self = weak.lock()) {
            self->_revealer->reveal(file);
        }
    });
    if (FileTyping::mayOpenWithDefaultApplication(*path)) {
        menu->addAction(texts.openWithDefaultApplication, menu, [weak, file = *path] {
            if (auto self = weak.lock()) {
                self->launchIfSafe(file);
            }
        });
    }
    const QRect anchor = shareAnchor(call.arguments, window->size());
    // QRect::bottom() is the last row inside the rectangle, so one more pixel puts the menu just
    // below it: y 20 and height 30 give bottom 49 and a menu at 50.
    menu->popup(window->mapToGlobal(anchor.bottomLeft() + QPoint(0, 1)));
    // popup() does not wait, so the answer says that the menu was shown, not that an action was
    // chosen.
    result.success(true);
}

void FilePlugin::open(const vexo::MethodCall& call, vexo::MethodResult result) {
    const auto path = vexo::stringArg(call.arguments, QStringLiteral("path"));
    if (!path) {
        result.error(QStringLiteral("bad_args"), kFilePathRequired);
        return;
    }
    QString shown = *path;
    std::optional<QString> accessed;
    // A bookmark that resolves wins over the given path, so a moved file is still found. Access is
    // begun before the preview is built; if that fails, `accessed` stays empty and the preview is
    // shown all the same, with nothing to end later.
    if (const auto resolved = resolvedFileBookmarkPath(call.arguments)) {
        shown = *resolved;
        const auto begun = _scoped.begin(
            vexo::ValueMap{{QStringLiteral("bookmark"),
                            *vexo::bytesArg(call.arguments, QStringLiteral("bookmark"))}});
        if (const auto* answer = std::get_if<vexo::ValueMap>(&begun)) {
            accessed = vexo::stringArg(*answer, QStringLiteral("path"));
        }
    }
    const auto weak = weak_from_this();
    PreviewWindow::Actions actions{
        [weak](const QString& file) {
            if (auto self = weak.lock()) {
                self->launchIfSafe(file);
            }
        },
        [weak](const QString& file) {
            if (auto self = weak.lock()) {
                self->_revealer->reveal(file);
            }
        },
    };
    // Ends the access under the path that begin() answered, which need not be spelled like the one
    // shown. Without it the count begun above would stay up.
    auto* preview = new PreviewWindow(shown, std::move(actions), [weak, accessed] {
        auto self = weak.lock();
        if (self && accessed) {
            self->_scoped.end(vexo::ValueMap{{QStringLiteral("path"), *accessed}});
        }
    });
    // One preview at a time: a new one takes the place of the one showing.
    if (_preview) {
        // The focus record has to be taken over before the old window is closed. _preview is then
        // pointed at the new one, so at most one preview is tracked.
        preview->inheritFocusRecord(*_preview);
        _preview->close();
    }
    _preview = preview;
    preview->show();
    preview->raise();
    preview->activateWindow();
    result.success(true);
}

void FilePlugin::saveCopy(const vexo::MethodCall& call, vexo::MethodResult result) {
    const auto path = vexo::stringArg(call.arguments, QStringLiteral("path"));
    if (!path) {
        result.error(QStringLiteral("bad_args"), kFilePathRequired);
        return;
    }
    if (!QFileInfo::exists(*path)) {
        result.error(QStringLiteral("not_found"), QStringLiteral("no file at path"));
        return;
    }
    // Done is a std::function and may be copied, so the result sits in a shared_ptr and the
    // dialog, the worker and the final handler all answer the same call.
    auto answer = std::make_shared<vexo::MethodResult>(std::move(result));
    _dialogs->saveAs(_window(), QFileInfo(*path).fileName(),
                     [answer, source = *path](std::optional<QString> destination) {
                         if (!destination) {
                             // Cancelling is a normal outcome and is answered as a success with
                             // its own word, not as an error.
                             answer->success(QStringLiteral("cancelled"));
                             return;
                         }
                         // Saving a file over itself would lose it; it is already there.
                         if (saveCopyIsSameFile(source, *destination)) {
                             answer->success(QStringLiteral("saved"));
                             return;
                         }
                         // A large copy must not hold the window; the answer comes back to the
                         // main thread.
                         QThreadPool::globalInstance()->start(
                             [answer, source, target = *destination]() mutable {
                                 const auto failure = saveCopyThroughTemporaryFile(source, target);
                                 // Queued on qApp, the answer runs in the main thread's event
                                 // loop. The worker moves its reference into the handler, so it
                                 // keeps no hold on the result itself.
                                 QMetaObject::invokeMethod(
                                     qApp,
                                     [answer = std::move(answer), failure] {
                                         if (failure) {
                                             answer->error(QStringLiteral("save_failed"), *failure);
                                         } else {
                                             answer->success(QStringLiteral("saved"));
                                         }
                                     },
                                     Qt::QueuedConnection);
                             });
                     });
}

void FilePlugin::showInFolder(const vexo::MethodCall& call, vexo::MethodResult result) {
    const auto path = vexo::stringArg(call.arguments, QStringLiteral("path"));
    if (!path) {
        result.error(QStringLiteral("bad_args"), kFilePathRequired);
        return;
    }
    // Only the path is taken from the bookmark here; unlike open, no scoped access is begun. The
    // success that follows does not wait for the file manager.
    _revealer->reveal(resolvedFileBookmarkPath(call.arguments).value_or(*path));
    result.success(true);
}

void FilePlugin::launchIfSafe(const QString& path) {
    // Checked again at the moment of the click: the file may have changed since it was offered.
    if (FileTyping::mayOpenWithDefaultApplication(path)) {
        _launcher->launch(path);
    } else {
        _revealer->reveal(path);
    }
}

} // namespace orvane
