#pragma once

#include "vexo/src/async/promise.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/channels/event_channel.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/core/emitter.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vexo {

class BinaryMessenger;

// One dropped (or pasted, or zipped) file or folder.
struct XDropFile {
    QString path;
    QString name;
    std::optional<QString> mimeType;
    std::optional<QByteArray> bookmark;
    bool isTemporaryCopy = false;
    bool isDirectory = false;

    // An item of a "drop" event; nothing without a path, or with a key of the wrong type.
    static std::optional<XDropFile> fromItem(const Value& item);

    bool operator==(const XDropFile&) const = default;
};

// A drag over the window, in logical pixels of the window, origin top left.
struct XDropEvent {
    enum class Phase { enter, update, exit, drop };

    Phase phase = Phase::enter;
    QPointF position;
    QList<XDropFile> items; // for a drop only

    // Nothing for anything but a map with a known "type".
    static std::optional<XDropEvent> parse(const Value& event);
};

// A folder being zipped before it is sent.
struct XZipJob {
    QString id;
    // From 0 to 1.
    std::shared_ptr<ValueEmitter<double>> progress;
    // The archive, or nothing when the job was cancelled or made no archive.
    Promise<std::optional<XDropFile>> result;
    std::function<void()> cancel;
};

// Receives the host's drag events ("vexo/drop/events") for the drop regions and runs the host's
// folder zips ("vexo/drop"). The host accepts drags only while at least one region listens.
class XDrop : public HasWeak {
public:
    using Listener = std::function<void(const XDropEvent& event)>;
    using ListenerId = quint64;

    explicit XDrop(BinaryMessenger& messenger);
    XDrop(const XDrop&) = delete;
    XDrop& operator=(const XDrop&) = delete;

    // Listeners hear events in the order they were added.
    ListenerId add(Listener listener);
    void remove(ListenerId id);

    XZipJob startZip(const XDropFile& folder);

private:
    void onNativeEvent(const Value& event);
    void setNativeRegions(bool hasRegions);
    void onZipProgress(const Value& arguments);
    QCoro::Task<> runZip(QString jobId, XDropFile folder, Promise<std::optional<XDropFile>> result);

    BinaryMessenger* _messenger;
    MethodChannel _channel;
    std::map<ListenerId, Listener> _listeners;
    ListenerId _nextListener = 0;
    std::optional<EventSubscription> _events;
    std::optional<bool> _nativeRegions;
    bool _regionCheckQueued = false;
    int _zipCounter = 0;
    QHash<QString, std::shared_ptr<ValueEmitter<double>>> _zipProgress;
};

} // namespace vexo
