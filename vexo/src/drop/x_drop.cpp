/*
 * Turns the host's loosely typed channel messages into drop events for registered listeners, and
 * runs folder zips on the host. An event map is parsed into value types and handed to the
 * listeners in the order of their ids. The first listener opens the event stream, and a flag sent
 * to the host follows whether any listener is left. Zip progress returns as method calls on the
 * channel that started the zip and finds its job through a table keyed by job id. Work that may
 * finish after the object is gone holds it weakly.
 */
#include "vexo/src/drop/x_drop.h"

#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/core/log.h"

#include <QTimer>

#include <algorithm>

namespace vexo {
namespace {

const QString kDropMethodChannel = QStringLiteral("vexo/drop");
const QString kDropEventsChannel = QStringLiteral("vexo/drop/events");

const Logger& dropLog() {
    static const Logger logger = Log::tag(QStringLiteral("drop"));
    return logger;
}

void warnDrop(const QString& text, const PlatformError& error) {
    dropLog().w(text, {{QStringLiteral("code"), error.code},
                       {QStringLiteral("message"), error.message.value_or(QString())}});
}

// "/a/b.txt" gives "b.txt"; a path without a slash comes back whole, and one ending in a slash
// gives an empty text.
QString lastSegment(const QString& path) {
    return path.section(u'/', -1);
}

// An optional key of one type: absent is fine, another type is not.
template <typename T>
bool readOptional(const ValueMap& map, const char* key, std::optional<T>& out) {
    const Value* value = map.find(QString::fromLatin1(key));
    if (value == nullptr || value->isNull()) {
        return true;
    }
    const T* typed = value->get<T>();
    // False makes fromItem() reject the whole item; `out` keeps its earlier value here, as it does
    // for an absent key.
    if (typed == nullptr) {
        return false;
    }
    out = *typed;
    return true;
}

// The match is exact and case-sensitive. A word outside the table gives nothing, which makes
// parse() discard the event.
std::optional<XDropEvent::Phase> phaseNamed(const QString& type) {
    using Phase = XDropEvent::Phase;
    static const std::pair<const char*, Phase> phases[] = {{"enter", Phase::enter},
                                                           {"update", Phase::update},
                                                           {"exit", Phase::exit},
                                                           {"drop", Phase::drop}};
    for (const auto& [name, phase] : phases) {
        if (type == QLatin1String(name)) {
            return phase;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<XDropFile> XDropFile::fromItem(const Value& item) {
    const ValueMap* map = toMap(item);
    const auto path = stringArg(item, QStringLiteral("path"));
    if (map == nullptr || !path || path->isEmpty()) {
        return std::nullopt;
    }
    XDropFile file;
    file.path = *path;
    const auto name = stringArg(item, QStringLiteral("name"));
    // An empty name counts as a missing one: path "/tmp/a.png" with name "" is shown as "a.png".
    file.name = name && !name->isEmpty() ? *name : lastSegment(*path);
    // Read as optionals first, so that a missing flag can become false below while a flag of
    // another type still rejects the item.
    std::optional<bool> temporary;
    std::optional<bool> directory;
    if (!readOptional(*map, "mimeType", file.mimeType) ||
        !readOptional(*map, "bookmark", file.bookmark) ||
        !readOptional(*map, "isTemporaryCopy", temporary) ||
        !readOptional(*map, "isDirectory", directory)) {
        return std::nullopt;
    }
    file.isTemporaryCopy = temporary.value_or(false);
    file.isDirectory = directory.value_or(false);
    return file;
}

std::optional<XDropEvent> XDropEvent::parse(const Value& event) {
    const auto type = stringArg(event, QStringLiteral("type"));
    const auto phase = type ? phaseNamed(*type) : std::nullopt;
    if (!phase) {
        return std::nullopt;
    }
    XDropEvent parsed;
    parsed.phase = *phase;
    // A missing coordinate becomes 0 and does not reject the event, so an exit can come without a
    // position.
    parsed.position = QPointF(doubleArg(event, QStringLiteral("x")).value_or(0.0),
                              doubleArg(event, QStringLiteral("y")).value_or(0.0));
    if (*phase == Phase::drop) {
        // There is no null check on the map: this relies on a known type having been read from the
        // same value above.
        const Value* items = toMap(event)->find(QStringLiteral("items"));
        if (const auto* list = items ? items->get<ValueList>() : nullptr) {
            for (const Value& item : *list) {
                // Items are rejected one by one. A drop with one bad item out of three carries
                // two, and a drop with none usable still goes out with an empty list.
                if (auto file = XDropFile::fromItem(item)) {
                    parsed.items << std::move(*file);
                }
            }
        }
    }
    return parsed;
}

XDrop::XDrop(BinaryMessenger& messenger)
    : _messenger(&messenger), _channel(messenger, kDropMethodChannel) {
    // The host is answered with success in each case, including for an unknown method or when this
    // object no longer exists.
    _channel.setMethodCallHandler([self = weak(this)](const MethodCall& call, MethodResult result) {
        if (self && call.method == QLatin1String("zipProgress")) {
            self->onZipProgress(call.arguments);
        }
        result.success();
    });
}

XDrop::ListenerId XDrop::add(Listener listener) {
    // Ids only count up, and the map iterates by key, which is what keeps listeners in the order
    // they were added.
    const ListenerId id = _nextListener++;
    _listeners.emplace(id, std::move(listener));
    // The stream is opened once and stays open after the last listener goes; from then on only the
    // region flag is switched.
    if (!_events) {
        _events =
            EventChannel(*_messenger, kDropEventsChannel)
                .listen({}, {.onEvent =
                                 [self = weak(this)](const Value& event) {
                                     if (self) {
                                         self->onNativeEvent(event);
                                     }
                                 },
                             .onError =
                                 [](const PlatformError& error) {
                                     warnDrop(QStringLiteral("drop event channel error"), error);
                                 },
                             .onDone = {}});
    }
    setNativeRegions(true);
    return id;
}

void XDrop::remove(ListenerId id) {
    _listeners.erase(id);
    // One queued check serves any number of removals. It looks at the listeners when the timer
    // fires, so remove() followed at once by add() leaves the flag true.
    if (_regionCheckQueued) {
        return;
    }
    // Checked after the current piece of work: a region that goes while another comes sends
    // nothing to the host.
    _regionCheckQueued = true;
    QTimer::singleShot(0, [self = weak(this)] {
        if (self) {
            self->_regionCheckQueued = false;
            if (self->_listeners.empty()) {
                self->setNativeRegions(false);
            }
        }
    });
}

void XDrop::onNativeEvent(const Value& event) {
    const auto parsed = XDropEvent::parse(event);
    if (!parsed) {
        return;
    }
    // The ids are copied first because a listener may call remove(), and erasing the entry being
    // visited would invalidate the iterator. A listener added during an event first hears the next
    // one.
    std::vector<ListenerId> snapshot;
    for (const auto& [id, listener] : _listeners) {
        snapshot.push_back(id);
    }
    const auto self = weak(this);
    for (const ListenerId id : snapshot) {
        // A listener removed by an earlier one's reaction hears nothing more.
        if (!self) {
            // A listener may destroy this object, and `_listeners` with it, so the loop must end
            // before it looks anything up.
            return;
        }
        if (const auto listener = _listeners.find(id); listener != _listeners.end()) {
            // Called through a copy: a listener that removes itself would otherwise destroy the
            // stored function while it is running.
            const Listener copy = listener->second;
            copy(*parsed);
        }
    }
}

void XDrop::setNativeRegions(bool hasRegions) {
    // The optional starts empty, so the first call sends its value whichever it is; later calls
    // send changes only.
    if (_nativeRegions == hasRegions) {
        return;
    }
    _nativeRegions = hasRegions;
    _channel.invokeMethod(QStringLiteral("setHasRegions"), hasRegions, {},
                          [](std::exception_ptr failure) {
                              dropLog().w(QStringLiteral("drop setHasRegions failed"), failure);
                          });
}

XZipJob XDrop::startZip(const XDropFile& folder) {
    XZipJob job;
    job.id = QStringLiteral("zip%1").arg(_zipCounter++);
    job.progress = std::make_shared<ValueEmitter<double>>(0.0);
    // Must come before runZip(), which starts executing inside the call: progress for an id
    // missing from the table is ignored.
    _zipProgress.insert(job.id, job.progress);
    runZip(job.id, folder, job.result);
    // Captures the channel and the id instead of this object. It only asks the host to stop;
    // `result` is settled by runZip() when the zip call itself ends.
    job.cancel = [channel = _channel, id = job.id] {
        channel.invokeMethod(QStringLiteral("cancelZip"), id, {}, [](std::exception_ptr failure) {
            dropLog().w(QStringLiteral("drop cancelZip failed"), failure);
        });
    };
    return job;
}

// The parameters are taken by value because they live in the coroutine frame and are still needed
// after startZip() has returned.
QCoro::Task<> XDrop::runZip(QString jobId, XDropFile folder,
                            Promise<std::optional<XDropFile>> result) {
    ValueMap arguments{{QStringLiteral("jobId"), jobId}, {QStringLiteral("path"), folder.path}};
    arguments.insert(QStringLiteral("bookmark"),
                     folder.bookmark ? Value(*folder.bookmark) : Value());
    // Taken before the wait, during which this object may be destroyed. After the wait only locals
    // are used until `self` has been checked.
    const auto self = weak(this);
    try {
        const Value answer = co_await _channel.invoke(QStringLiteral("zipDirectory"), arguments);
        const auto path = stringArg(answer, QStringLiteral("path"));
        if (path && !path->isEmpty()) {
            const auto name = stringArg(answer, QStringLiteral("name"));
            result.complete(XDropFile{.path = *path,
                                      .name = name.value_or(lastSegment(*path)),
                                      .mimeType = std::nullopt,
                                      .bookmark = std::nullopt,
                                      .isTemporaryCopy = true,
                                      .isDirectory = false});
        } else {
            result.complete(std::nullopt);
        }
    } catch (const PlatformException& error) {
        // A cancelled job is a normal end: it completes with nothing, just like an answer without
        // a path, and does not fail.
        if (error.code() == QLatin1String("cancelled")) {
            result.complete(std::nullopt);
        } else {
            // The host's text names the folder and its files: only its code is logged.
            dropLog().w(QStringLiteral("drop zip failed"),
                        {{QStringLiteral("code"), error.code()}});
            result.fail(std::current_exception());
        }
    } catch (...) {
        result.fail(std::current_exception());
    }
    // Reached on success and failure alike, since the handlers above let nothing through. The job
    // holds its own pointer to the emitter, so removing the entry does not end it for the owner.
    if (self) {
        _zipProgress.remove(jobId);
    }
}

void XDrop::onZipProgress(const Value& arguments) {
    const auto jobId = stringArg(arguments, QStringLiteral("jobId"));
    const auto fraction = doubleArg(arguments, QStringLiteral("fraction"));
    if (!jobId || !fraction) {
        return;
    }
    // An unknown or finished job gives a null pointer and its report is dropped. Fractions are
    // held to the range, so 1.2 becomes 1.0.
    if (const auto progress = _zipProgress.value(*jobId)) {
        progress->setValue(std::clamp(*fraction, 0.0, 1.0));
    }
}

} // namespace vexo
