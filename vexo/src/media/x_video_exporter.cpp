/*
 * Runs video exports on the host and gives each a session whose result comes from an event, a
 * failed start or a cancel. Calls go out over a method channel, while progress and outcomes come
 * back over one event stream that the sessions of an exporter share. The Hub holds that stream and
 * the map from id to session by which dispatch finds the receiver. Starting registers the session,
 * opens the stream and only then sends the request. The stream is cancelled when the last session
 * ends and opened again by a later start.
 */
#include "vexo/src/media/x_video_exporter.h"

#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/channels/channel_errors.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/core/detach.h"

#include <vector>

namespace vexo {
namespace {

const QString kExportChannel = QStringLiteral("vexo/video/export");
const QString kExportEvents = QStringLiteral("vexo/video/export/events");

QString exceptionText(const QString& code, const std::optional<QString>& message) {
    return message ? QStringLiteral("XVideoExportException(%1: %2)").arg(code, *message)
                   : QStringLiteral("XVideoExportException(%1)").arg(code);
}

bool isNumber(const Value* value) {
    return value && toDouble(*value).has_value();
}

} // namespace

// The base class gets its text first, while `code` and `message` still hold their values; the
// members then take them over by move.
XVideoExportException::XVideoExportException(QString code, std::optional<QString> message)
    : std::runtime_error(exceptionText(code, message).toStdString())
    , _code(std::move(code))
    , _message(std::move(message)) {}

QString XVideoExportException::text() const {
    return exceptionText(_code, _message);
}

// The shared stream and the sessions waiting on it, by id.
struct XVideoExporter::Hub : std::enable_shared_from_this<Hub> {
    explicit Hub(BinaryMessenger* given) : messenger(given) {}

    BinaryMessenger* messenger;
    // Only counts up, so a late event for an ended session can't reach a newer one.
    std::int64_t nextId = 1;
    // Held until their outcome has come, whoever else still waits on them.
    std::map<std::int64_t, std::shared_ptr<XVideoExportSession>> sessions;
    EventSubscription stream;

    void ensureStream(BinaryMessenger& on) {
        if (stream.isActive()) {
            return;
        }
        // The listener holds the hub weakly, so the stream kept inside the hub doesn't keep its
        // own owner alive; the lock then keeps the hub in being while the event is handled.
        stream = EventChannel(on, kExportEvents)
                     .listen({}, EventListener{[weak = weak_from_this()](const Value& event) {
                                                   if (auto hub = weak.lock()) {
                                                       hub->dispatch(event);
                                                   }
                                               },
                                               {},
                                               {}});
    }

    // Routes an event to its session by id. Events that are not maps, carry no usable id or name a
    // session already ended are dropped; a type other than the three below leaves the session
    // waiting.
    void dispatch(const Value& event) {
        const ValueMap* map = toMap(event);
        const Value* idValue = map ? map->find(QStringLiteral("sessionId")) : nullptr;
        const auto id = idValue ? toInt(*idValue) : std::nullopt;
        const auto found = id ? sessions.find(*id) : sessions.end();
        if (found == sessions.end()) {
            return;
        }
        // Copied out of the map, because end() erases the entry and with it perhaps the last other
        // reference.
        const std::shared_ptr<XVideoExportSession> session = found->second;
        const QString type = stringArg(event, QStringLiteral("type")).value_or(QString());
        if (type == QLatin1String("progress")) {
            // A progress event without a readable value keeps the last one.
            session->_progress =
                doubleArg(event, QStringLiteral("value")).value_or(session->_progress);
        } else if (type == QLatin1String("done")) {
            const auto path = stringArg(event, QStringLiteral("path"));
            // The three numbers must be there although the result carries only the path; a done
            // event lacking one fails the export.
            if (path && isNumber(map->find(QStringLiteral("width"))) &&
                isNumber(map->find(QStringLiteral("height"))) &&
                isNumber(map->find(QStringLiteral("durationMs")))) {
                session->_result.complete(XVideoExportResult{*path});
            } else {
                session->_result.fail(std::make_exception_ptr(XVideoExportException(
                    QStringLiteral("export_failed"), QStringLiteral("incomplete done event"))));
            }
            end(*id);
        } else if (type == QLatin1String("error")) {
            // An error without a code counts as export_failed; its message stays optional.
            session->_result.fail(std::make_exception_ptr(XVideoExportException(
                stringArg(event, QStringLiteral("code")).value_or(QStringLiteral("export_failed")),
                stringArg(event, QStringLiteral("message")))));
            end(*id);
        }
    }

    // Forgets a session and, with the last one, closes the stream. An id no longer in the map
    // erases nothing, so a start that fails after a cancel can still come through here.
    void end(std::int64_t id) {
        sessions.erase(id);
        if (sessions.empty()) {
            stream.cancel();
        }
    }

    // Asks the host to stop an export; it then removes its output. A host that cannot be asked
    // has nothing running.
    static QCoro::Task<void> sendCancel(BinaryMessenger* on, std::int64_t id) {
        if (!on) {
            co_return;
        }
        try {
            const MethodChannel channel(*on, kExportChannel);
            auto cancelling =
                channel.invoke(QStringLiteral("cancel"),
                               Value(ValueMap{{QStringLiteral("sessionId"), Value(id)}}));
            // Awaited so that a failure lands in the catch below; the session already has its
            // outcome by now.
            co_await std::move(cancelling);
        } catch (const std::exception&) {
        }
    }

    // Sends "start" without waiting for the answer; a failed call fails the session.
    static QCoro::Task<void> sendStart(std::weak_ptr<Hub> weakHub, BinaryMessenger* on,
                                       std::shared_ptr<XVideoExportSession> session,
                                       ValueMap arguments) {
        QString failure;
        try {
            if (!on) {
                throw MissingPluginException(kExportChannel, QStringLiteral("start"));
            }
            const MethodChannel channel(*on, kExportChannel);
            auto starting = channel.invoke(QStringLiteral("start"), Value(std::move(arguments)));
            co_await std::move(starting);
            // An answered start is not the outcome: the session stays pending until a done or
            // error event, or a cancel.
            co_return;
        } catch (const std::exception& error) {
            failure = QString::fromStdString(error.what());
        }
        session->_result.fail(std::make_exception_ptr(
            XVideoExportException(QStringLiteral("start_failed"), failure)));
        // The hub may have gone with its exporter while the call was under way; the session is
        // held by this coroutine and gets its failure all the same.
        if (auto hub = weakHub.lock()) {
            hub->end(session->id());
        }
    }
};

// Fails the result first, then tells the host. Once there is an outcome it does nothing, so a
// cancel after a finished export sends no call.
void XVideoExportSession::cancel() {
    if (_result.isCompleted()) {
        return;
    }
    _result.fail(std::make_exception_ptr(
        XVideoExportException(QStringLiteral("cancelled"), QStringLiteral("export cancelled"))));
    // Emptied before it is called, so the stop action runs at most once and its captures are
    // released.
    if (const auto stop = std::exchange(_stop, {})) {
        stop();
    }
}

// The hub must live in a shared_ptr, since ensureStream and start take weak references to it.
XVideoExporter::XVideoExporter(BinaryMessenger* messenger)
    : _hub(std::make_shared<Hub>(messenger)) {}

XVideoExporter::~XVideoExporter() = default;

XVideoExporter& XVideoExporter::instance() {
    // Made on first use without a messenger of its own, so each start looks up the default one.
    static XVideoExporter exporter;
    return exporter;
}

ValueMap XVideoExporter::startArguments(std::int64_t sessionId,
                                        const XVideoExportRequest& request) {
    ValueMap arguments{{QStringLiteral("sessionId"), Value(sessionId)},
                       {QStringLiteral("path"), Value(request.path)},
                       {QStringLiteral("outPath"), Value(request.outPath)},
                       {QStringLiteral("removeAudio"), Value(request.removeAudio)}};
    arguments.insertIfPresent(QStringLiteral("trimStartMs"), request.trimStartMs);
    arguments.insertIfPresent(QStringLiteral("trimEndMs"), request.trimEndMs);
    // The matrix travels as a flat list, its cells in the order they are stored.
    if (request.transform) {
        ValueList cells;
        for (const double cell : *request.transform) {
            cells.push_back(Value(cell));
        }
        arguments.insert(QStringLiteral("transform"), Value(std::move(cells)));
    }
    arguments.insertIfPresent(QStringLiteral("outWidth"), request.outWidth);
    arguments.insertIfPresent(QStringLiteral("outHeight"), request.outHeight);
    arguments.insertIfPresent(QStringLiteral("videoBitrate"), request.videoBitrate);
    arguments.insertIfPresent(QStringLiteral("overlayPath"), request.overlayPath);
    return arguments;
}

std::shared_ptr<XVideoExportSession> XVideoExporter::start(const XVideoExportRequest& request) {
    const std::int64_t id = _hub->nextId++;
    std::shared_ptr<XVideoExportSession> session(new XVideoExportSession(id));
    // Chosen at each start and kept for the cancel too, so both calls of a session go to the same
    // messenger.
    BinaryMessenger* messenger = _hub->messenger ? _hub->messenger : defaultMessenger();
    // In the map before anything is sent, so that an early event finds its session.
    _hub->sessions.emplace(id, session);
    // The hub holds the session and the session holds this action, so a strong reference back
    // would be a cycle. Ending the session first means its later events are dropped; the host is
    // asked to stop even when the hub is gone.
    session->_stop = [weak = std::weak_ptr(_hub), messenger, id] {
        if (auto hub = weak.lock()) {
            hub->end(id);
        }
        detach(Hub::sendCancel(messenger, id));
    };
    // Listening comes before the start request so that the first events are not missed. Without a
    // messenger no stream is opened, and sendStart fails the session.
    if (messenger) {
        _hub->ensureStream(*messenger);
    }
    detach(Hub::sendStart(_hub, messenger, session, startArguments(id, request)));
    return session;
}

} // namespace vexo
