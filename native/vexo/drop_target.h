#pragma once

#include "vexo/src/channels/value.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>

#include <functional>

class QDropEvent;
class QMimeData;

namespace orvane {

// Watches one window for drags of files, the way a transparent layer over the whole window
// would: the window's own drag events are seen before any widget, so a drag reports one
// "enter", its "update"s and one "exit" or "drop", however many widgets it crosses. Drags that
// carry no file (text between fields) pass on to the widgets untouched.
//
// Events (positions in logical pixels, origin top left): {"type": "enter"|"update", "x", "y"}
// only while the application shows drop regions; {"type": "exit"} always; and {"type": "drop",
// "x", "y", "items"}, each item {"path", "name", "isTemporaryCopy", "isDirectory", "bookmark"?}.
// A drag that carries a picture but no file (from a browser) becomes a temporary copy in a
// folder of its own under the drops folder, written off the main thread; its "drop" waits for it.
class DropTarget final : public QObject {
public:
    using EventSender = std::function<void(const vexo::Value& event)>;

    DropTarget(QWindow& window, QString dropsFolder, EventSender send);
    ~DropTarget() override;

    QWindow* window() const { return _window; }
    void setHasRegions(bool hasRegions) { _hasRegions = hasRegions; }

    // The item map of a dropped file or folder.
    static vexo::ValueMap droppedItem(const QString& path, bool isTemporaryCopy);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool carriesFiles(const QMimeData* data);
    void sendPosition(const char* type, const QPointF& position) const;
    void deliverDrop(const QDropEvent& drop);

    QPointer<QWindow> _window;
    QString _dropsFolder;
    EventSender _send;
    bool _hasRegions = true;
    // Whether the drag now over the window is one of ours (its leave carries no data to tell).
    bool _dragIsOurs = false;
};

} // namespace orvane
