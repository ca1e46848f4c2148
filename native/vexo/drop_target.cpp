/*
 * Filters one window's drag events, decides at the start of a drag whether it carries files or a
 * picture, and turns the drag into event maps for the sender. That decision is kept in a flag
 * which the later moves, the leave and the drop rely on. Local files are reported at once; a lone
 * picture is first written to a new folder on a worker, then reported from the main thread.
 * Returning true from the filter hides an event from the widgets, and false lets it through.
 */
#include "native/vexo/drop_target.h"

#include "native/vexo/data_root.h"
#include "native/vexo/file_bookmark.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMimeDatabase>
#include <QThreadPool>
#include <QUrl>
#include <QUuid>

#include <sys/stat.h>

namespace orvane {
namespace {

// The first picture format a drag carries, when it carries one.
QString droppedPictureFormat(const QMimeData* data) {
    for (const QString& format : data->formats()) {
        if (format.startsWith(QLatin1String("image/"))) {
            return format;
        }
    }
    return {};
}

QStringList droppedLocalFiles(const QMimeData* data) {
    QStringList paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    return paths;
}

// Writes a dragged picture to a new private folder; answers its path, or nothing.
std::optional<QString> writeDroppedPicture(const QString& dropsFolder, const QString& format,
                                           const QByteArray& bytes) {
    const QString folder =
        QDir(dropsFolder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    // A filled optional from ensurePrivateFolder means failure. The plain mkdir also fails if the
    // name exists, so the picture always gets a folder made for it alone.
    if (ensurePrivateFolder(dropsFolder) ||
        ::mkdir(QFile::encodeName(folder).constData(), 0700) != 0) {
        return std::nullopt;
    }
    // For "image/png" the file becomes "dropped.png"; a format the database does not know has no
    // suffix and gives plain "dropped".
    const QString suffix = QMimeDatabase().mimeTypeForName(format).preferredSuffix();
    const QString path = QDir(folder).filePath(QStringLiteral("dropped") +
                                               (suffix.isEmpty() ? QString() : u'.' + suffix));
    QFile file(path);
    // NewOnly refuses an existing file, and a write that reports fewer bytes than the picture has
    // counts as a failure.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        file.write(bytes) != bytes.size()) {
        return std::nullopt;
    }
    return path;
}

} // namespace

DropTarget::DropTarget(QWindow& window, QString dropsFolder, EventSender send)
    : _window(&window), _dropsFolder(std::move(dropsFolder)), _send(std::move(send)) {
    window.installEventFilter(this);
}

DropTarget::~DropTarget() {
    // The window may be destroyed first, in which case the guarded pointer is null and there is no
    // filter to remove.
    if (_window) {
        _window->removeEventFilter(this);
    }
}

// Static because a picture's report is built in a closure that holds no target. A path that cannot
// be bookmarked, such as one that has just vanished, yields an item without a bookmark.
vexo::ValueMap DropTarget::droppedItem(const QString& path, bool isTemporaryCopy) {
    const QFileInfo info(path);
    vexo::ValueMap item{{QStringLiteral("path"), path},
                        {QStringLiteral("name"), info.fileName()},
                        {QStringLiteral("isTemporaryCopy"), isTemporaryCopy},
                        {QStringLiteral("isDirectory"), info.isDir()}};
    item.insertIfPresent(QStringLiteral("bookmark"), FileBookmark::make(path));
    return item;
}

bool DropTarget::carriesFiles(const QMimeData* data) {
    return data != nullptr &&
           (!droppedLocalFiles(data).isEmpty() || !droppedPictureFormat(data).isEmpty());
}

bool DropTarget::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _window) {
        return false;
    }
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // The enter event derives from the move event in Qt, so this cast holds for both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (event->type() == QEvent::DragEnter) {
            // Decided once per drag; the moves that follow do not read the formats again.
            _dragIsOurs = carriesFiles(drag->mimeData());
        }
        if (!_dragIsOurs) {
            return false;
        }
        if (!_hasRegions) {
            // Refused but still consumed, so no widget below can accept the drag. The flag stays
            // set, which is why its leave still sends "exit".
            drag->ignore();
            return true;
        }
        sendPosition(event->type() == QEvent::DragEnter ? "enter" : "update", drag->position());
        // Choosing copy tells the source to keep its files even if it proposed a move. Qt needs
        // accept after a changed action.
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::DragLeave:
        if (!_dragIsOurs) {
            return false;
        }
        _dragIsOurs = false;
        _send(vexo::ValueMap{{QStringLiteral("type"), QStringLiteral("exit")}});
        return true;
    case QEvent::Drop: {
        if (!_dragIsOurs) {
            return false;
        }
        // A drop ends the drag without an "exit", so the flag is cleared here as well as on leave.
        _dragIsOurs = false;
        auto* drop = static_cast<QDropEvent*>(event);
        deliverDrop(*drop);
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        return true;
    }
    default:
        return false;
    }
}

void DropTarget::sendPosition(const char* type, const QPointF& position) const {
    _send(vexo::ValueMap{{QStringLiteral("type"), QString::fromLatin1(type)},
                         {QStringLiteral("x"), position.x()},
                         {QStringLiteral("y"), position.y()}});
}

void DropTarget::deliverDrop(const QDropEvent& drop) {
    const QPointF position = drop.position();
    vexo::ValueList items;
    for (const QString& path : droppedLocalFiles(drop.mimeData())) {
        items.push_back(droppedItem(path, false));
    }
    // Local files win: a drag that offers both a file and a picture of it is reported by its file
    // alone.
    const QString format = droppedPictureFormat(drop.mimeData());
    // With neither files nor a picture, the drop is still sent, with an empty list, so the
    // application sees the drag end.
    if (!items.empty() || format.isEmpty()) {
        _send(vexo::ValueMap{{QStringLiteral("type"), QStringLiteral("drop")},
                             {QStringLiteral("x"), position.x()},
                             {QStringLiteral("y"), position.y()},
                             {QStringLiteral("items"), items}});
        return;
    }
    // Only a picture: its copy is written first, and the drop is told once it is there (or
    // with no item when it could not be written).
    QThreadPool::globalInstance()->start([send = _send, folder = _dropsFolder, format, position,
                                          bytes = drop.mimeData()->data(format)] {
        // Works on captured copies and never on the target, which may be destroyed while the
        // picture is being written. The bytes were copied out earlier because the drag's data is
        // not kept after the event.
        const auto path = writeDroppedPicture(folder, format, bytes);
        // The sender is called on the main thread, as for the other events. A new drag may begin
        // meanwhile, so its "enter" can arrive before this "drop".
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [send, path, position] {
                vexo::ValueList written;
                if (path) {
                    written.push_back(droppedItem(*path, true));
                }
                send(vexo::ValueMap{{QStringLiteral("type"), QStringLiteral("drop")},
                                    {QStringLiteral("x"), position.x()},
                                    {QStringLiteral("y"), position.y()},
                                    {QStringLiteral("items"), written}});
            },
            Qt::QueuedConnection);
    });
}

} // namespace orvane
