/*
 * Serves the application's notification calls and reports clicks and availability back to it.
 * Showing and cancelling go through a queue of steps, each starting the next when it is done,
 * while permission requests probe the server directly. _shown links the application's ids to the
 * server's: a successful post fills it, and withdrawals and the server's closing signals empty it.
 * Callbacks hold the plug-in weakly and lock it before touching its state.
 */
#include "native/vexo/notifications_plugin.h"

#include <QCoreApplication>

namespace orvane {
namespace {

const QString kNotificationsChannel = QStringLiteral("vexo/notifications");
const QString kNotificationsEventChannel = QStringLiteral("vexo/notifications/events");
const QString kNotificationDefaultAction = QStringLiteral("default");

vexo::Value authorizationEvent(bool granted) {
    return vexo::ValueMap{{QStringLiteral("type"), vexo::Value("authorization")},
                          {QStringLiteral("granted"), vexo::Value(granted)}};
}

// The data map of "show" with string keys and string values; anything else reads as empty.
vexo::ValueMap notificationDataOf(const vexo::Value& arguments) {
    const vexo::ValueMap* map = vexo::toMap(arguments);
    const vexo::Value* raw = map ? map->find(QStringLiteral("data")) : nullptr;
    const vexo::ValueMap* data = raw ? vexo::toMap(*raw) : nullptr;
    if (!data) {
        return {};
    }
    vexo::ValueMap texts;
    for (const auto& [key, value] : *data) {
        // One key that is not text empties the whole map, not just that entry.
        if (!key.get<QString>()) {
            return {};
        }
        texts.insert(key, value);
    }
    return texts;
}

} // namespace

NotificationsPlugin::NotificationsPlugin(std::unique_ptr<NotificationServer> server,
                                         Settings settings)
    : _server(std::move(server)), _settings(std::move(settings)) {}

NotificationsPlugin::~NotificationsPlugin() {
    // Pending answers of the server go with it; their callers get no reply from us.
    _server.reset();
}

void NotificationsPlugin::registerWith(PluginRegistrar& registrar) {
    // The plug-in must already be owned by a shared pointer here, so this cannot be called from
    // its constructor: the weak pointer would be empty and the handlers would do nothing.
    const std::weak_ptr<NotificationsPlugin> weak = weak_from_this();
    vexo::MethodChannel(registrar.messenger(), kNotificationsChannel)
        .setMethodCallHandler([weak](const vexo::MethodCall& call, vexo::MethodResult result) {
            if (auto self = weak.lock()) {
                self->handle(call, std::move(result));
            }
        });
    vexo::EventChannel(registrar.messenger(), kNotificationsEventChannel)
        .setStreamHandler({[weak](const vexo::Value&,
                                  vexo::EventSink sink) -> std::optional<vexo::PlatformError> {
                               auto self = weak.lock();
                               if (!self) {
                                   return std::nullopt;
                               }
                               self->_sink = sink;
                               // The listener learns the state of things at once.
                               self->_authorized.reset();
                               // Clearing the remembered state first makes setAuthorized() take
                               // the answer for a change. Otherwise a second listener would hear
                               // nothing if the state was true and the server still answers.
                               self->_server->probe([weak](bool answers) {
                                   if (auto plugin = weak.lock()) {
                                       plugin->setAuthorized(answers);
                                   }
                               });
                               return std::nullopt;
                           },
                           [weak](const vexo::Value&) -> std::optional<vexo::PlatformError> {
                               if (auto self = weak.lock()) {
                                   self->_sink.reset();
                               }
                               return std::nullopt;
                           }});
    // The plug-in owns the server, so a shared pointer captured in these callbacks would keep the
    // plug-in alive through its own member.
    _server->onActionInvoked = [weak](std::uint32_t id, const QString&) {
        // Every action counts as a click: the plug-in offers only the default one.
        if (auto self = weak.lock()) {
            self->clicked(id);
        }
    };
    _server->onClosed = [weak](std::uint32_t id) {
        if (auto self = weak.lock()) {
            self->forgetServerId(id);
        }
    };
}

void NotificationsPlugin::handle(const vexo::MethodCall& call, vexo::MethodResult result) {
    const auto weak = weak_from_this();
    const QString& method = call.method;
    if (method == QLatin1String("requestPermission")) {
        // A std::function must be copyable, so the result sits behind a shared pointer that the
        // copies of the callback share.
        auto reply = std::make_shared<vexo::MethodResult>(std::move(result));
        _server->probe([weak, reply](bool answers) {
            if (auto self = weak.lock()) {
                self->setAuthorized(answers);
            }
            reply->success(vexo::Value(answers));
        });
        return;
    }
    if (method == QLatin1String("show")) {
        auto reply = std::make_shared<vexo::MethodResult>(std::move(result));
        // The arguments are copied because the step may run long after this call has returned.
        // show() takes over both the reply and the duty to call next.
        enqueue([weak, arguments = call.arguments, reply](std::function<void()> next) {
            if (auto self = weak.lock()) {
                self->show(arguments, std::move(*reply), std::move(next));
            }
        });
        return;
    }
    if (method == QLatin1String("cancel")) {
        const auto id = vexo::stringArg(call.arguments, QStringLiteral("id"));
        // Checked before queueing, so a bad call is answered at once, ahead of the steps still
        // waiting. "show" checks its arguments only when its turn comes.
        if (!id) {
            result.error(QStringLiteral("bad_args"), QStringLiteral("cancel expects id"));
            return;
        }
        auto reply = std::make_shared<vexo::MethodResult>(std::move(result));
        enqueue([weak, id = *id, reply](std::function<void()> next) {
            if (auto self = weak.lock()) {
                // Capturing by reference is enough, since withdraw() runs the predicate before it
                // returns.
                self->withdraw(
                    [&id](const QString& shownId, const Shown&) { return shownId == id; });
            }
            reply->success();
            next();
        });
        return;
    }
    if (method == QLatin1String("cancelByThread")) {
        const auto thread = vexo::stringArg(call.arguments, QStringLiteral("threadId"));
        if (!thread) {
            result.error(QStringLiteral("bad_args"),
                         QStringLiteral("cancelByThread expects threadId"));
            return;
        }
        auto reply = std::make_shared<vexo::MethodResult>(std::move(result));
        enqueue([weak, thread = *thread, reply](std::function<void()> next) {
            if (auto self = weak.lock()) {
                // A notification posted without a thread holds no value here and matches no
                // threadId, not even an empty one.
                self->withdraw([&thread](const QString&, const Shown& shown) {
                    return shown.threadId == thread;
                });
            }
            reply->success();
            next();
        });
        return;
    }
    if (method == QLatin1String("cancelAll")) {
        auto reply = std::make_shared<vexo::MethodResult>(std::move(result));
        enqueue([weak, reply](std::function<void()> next) {
            if (auto self = weak.lock()) {
                self->withdraw([](const QString&, const Shown&) { return true; });
            }
            reply->success();
            next();
        });
        return;
    }
    result.notImplemented();
}

// Each step must call its next exactly once. Without that call _busy stays true and later steps
// wait forever; a second call would start another step before the current one is done.
void NotificationsPlugin::enqueue(Step step) {
    _steps.push_back(std::move(step));
    if (!_busy) {
        // When idle, the step starts inside this call, not from the event loop.
        runNext();
    }
}

void NotificationsPlugin::runNext() {
    if (_steps.empty()) {
        _busy = false;
        return;
    }
    _busy = true;
    // Taken off the queue before it runs, because a step may call next at once. A cancel does so,
    // and the nested runNext() must then find the following step at the front, not the same one.
    Step step = std::move(_steps.front());
    _steps.pop_front();
    step([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->runNext();
        }
    });
}

void NotificationsPlugin::show(const vexo::Value& arguments, vexo::MethodResult result,
                               std::function<void()> next) {
    const auto id = vexo::stringArg(arguments, QStringLiteral("id"));
    const auto title = vexo::stringArg(arguments, QStringLiteral("title"));
    const auto body = vexo::stringArg(arguments, QStringLiteral("body"));
    if (!id || !title || !body) {
        // An early return must still call next, or the queue would stall.
        result.error(QStringLiteral("bad_args"), QStringLiteral("show expects id/title/body"));
        next();
        return;
    }
    const auto thread = vexo::stringArg(arguments, QStringLiteral("threadId"));
    const bool silent = vexo::boolArg(arguments, QStringLiteral("silent")).value_or(false);

    NotificationServer::Notice notice;
    // Since steps run in order, an earlier "show" of this id has already stored its server id. If
    // "a" was posted as 7, showing "a" again sends 7 as the one to replace; an id not in _shown
    // sends 0.
    const auto earlier = _shown.constFind(*id);
    notice.replaces = earlier == _shown.constEnd() ? 0 : earlier->serverId;
    notice.appName = _settings.appName;
    notice.summary = title->toHtmlEscaped();
    notice.body = body->toHtmlEscaped();
    // Actions are pairs of key and label; the label of the default one is left empty.
    notice.actions = {kNotificationDefaultAction, QString()};
    notice.hints.insert(QStringLiteral("category"), QStringLiteral("im.received"));
    if (!_settings.desktopEntry.isEmpty()) {
        notice.hints.insert(QStringLiteral("desktop-entry"), _settings.desktopEntry);
    }
    if (silent) {
        notice.hints.insert(QStringLiteral("suppress-sound"), true);
    } else {
        notice.hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    }

    auto reply = std::make_shared<vexo::MethodResult>(std::move(result));
    // What a click or a withdrawal will need travels with the callback and is recorded only once
    // the server has given an id, so a failed post leaves an earlier entry as it was.
    _server->notify(notice, [weak = weak_from_this(), id = *id, thread,
                             data = notificationDataOf(arguments), reply, next = std::move(next)](
                                std::optional<std::uint32_t> serverId, const QString&) {
        if (auto self = weak.lock()) {
            if (serverId) {
                // Looked up again because the earlier notification may have been closed while the
                // call was pending. If "a" was 7 and the server answers 9, then 7 is closed and
                // "a" is stored as 9. The closing signal for 7 then matches no entry and leaves 9
                // alone.
                const auto replaced = self->_shown.constFind(id);
                if (replaced != self->_shown.constEnd() && replaced->serverId != *serverId) {
                    // The server made a new one rather than replacing: the old one goes.
                    self->_server->close(replaced->serverId);
                }
                self->_shown.insert(id, Shown{*serverId, thread, data});
            }
            // Each post doubles as a probe: a failed one reports notifications as not allowed
            // until a later answer succeeds.
            self->setAuthorized(serverId.has_value());
        }
        // Answered whether or not it could be shown: without a server there is nothing to do.
        reply->success();
        // Called after the entry is stored, so that a queued cancel finds it.
        next();
    });
}

void NotificationsPlugin::withdraw(
    const std::function<bool(const QString& id, const Shown& shown)>& which) {
    for (auto it = _shown.begin(); it != _shown.end();) {
        if (which(it.key(), it.value())) {
            // The entry goes at once, without waiting for the server's closing signal, which then
            // finds nothing to forget.
            _server->close(it->serverId);
            // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
            it = _shown.erase(it);
        } else {
            ++it;
        }
    }
}

// The hash is keyed by the application's id, so a server id has to be searched for. An id that was
// not posted here, or is already withdrawn, changes nothing.
void NotificationsPlugin::forgetServerId(std::uint32_t serverId) {
    for (auto it = _shown.begin(); it != _shown.end(); ++it) {
        if (it->serverId == serverId) {
            _shown.erase(it);
            return;
        }
    }
}

void NotificationsPlugin::clicked(std::uint32_t serverId) {
    for (auto it = _shown.cbegin(); it != _shown.cend(); ++it) {
        if (it->serverId != serverId) {
            continue;
        }
        // Copied before raiseWindow runs, since that callback is outside code and the entry may
        // not outlive it. The iterator is not used again after this. The entry itself stays until
        // the server reports the notification closed.
        const vexo::ValueMap data = it->data;
        if (_settings.raiseWindow) {
            _settings.raiseWindow();
        }
        // With no active listener the tap is dropped, not kept for a later one; the window has
        // been raised all the same.
        if (_sink && _sink->isActive()) {
            _sink->success(vexo::ValueMap{{QStringLiteral("type"), vexo::Value("tap")},
                                          {QStringLiteral("data"), vexo::Value(data)}});
        }
        return;
    }
}

void NotificationsPlugin::setAuthorized(bool authorized) {
    // An empty _authorized equals neither true nor false, so the first answer after a reset passes
    // this check, and repeats of the same answer stop here.
    if (_authorized == authorized) {
        return;
    }
    // Remembered even when nobody listens; a listener that arrives later triggers its own probe.
    _authorized = authorized;
    if (_sink && _sink->isActive()) {
        _sink->success(authorizationEvent(authorized));
    }
}

} // namespace orvane
