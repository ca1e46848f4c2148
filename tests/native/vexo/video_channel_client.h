/*
 * Lets a test drive the video plug-in through its method channel and its event channel, over a
 * messenger pair within one process. The constructor registers the plug-in at the host end, but
 * `received` stays empty until listen() has subscribed. Answers and events arrive while the event
 * loop runs, so send() returns a reply that may be filled in later, and settle() gives it the
 * chance.
 */
#pragma once

#include "native/vexo/video_player/video_player_plugin.h"
#include "tests/native/vexo/channel_reply.h"
#include "vexo/src/channels/event_channel.h"
#include "vexo/src/channels/method_channel.h"

#include <QCoreApplication>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace orvane::test {

// App's end of "vexo/video" against a plug-in served in the same process: calls with their
// answers in arrival order, and the events of the shared stream.
class VideoChannelClient {
public:
    using Reply = test::ChannelReply;

    explicit VideoChannelClient(PlayerBackendFactory backends)
        : plugin(std::make_shared<VexoVideoPlayerPlugin>(std::move(backends))) {
        PluginRegistrar registrar(messengers.host(), registry);
        plugin->registerWith(registrar);
    }

    void listen() {
        // The listener holds `this`, so the client must stay where it is while subscribed. Each
        // event has to be a map, as the result of toMap is used unchecked.
        subscription = events.listen(
            {}, vexo::EventListener{
                    [this](const vexo::Value& event) { received.push_back(*vexo::toMap(event)); },
                    {},
                    {},
                });
        settle();
    }

    // Several rounds, because handling one event may post the next. The number is fixed, so this
    // does not wait for work still running on another thread.
    static void settle() {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
        }
    }

    std::shared_ptr<Reply> send(const QString& method, vexo::Value arguments) {
        return test::sendOnChannel(channel, method, arguments, _answers);
    }

    // Returns a copy taken after settle(); an answer that comes later is missing from it. Use
    // send() for slow calls.
    Reply call(const QString& method, vexo::Value arguments) {
        auto reply = send(method, std::move(arguments));
        settle();
        return *reply;
    }

    static vexo::ValueMap withHandle(vexo::Value handle, vexo::ValueMap more = {}) {
        more.insert(QStringLiteral("handle"), std::move(handle));
        return more;
    }

    static QString fileUri(const QString& path) {
        return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    }

    // The handle of a new player of `path`, or -1.
    std::int64_t create(const QString& path) {
        const Reply reply =
            call(QStringLiteral("create"), vexo::ValueMap{{QStringLiteral("uri"), fileUri(path)}});
        // An error, an answer not yet there and a value without a whole-number handle all give -1.
        return reply.value ? vexo::intArg(*reply.value, QStringLiteral("handle")).value_or(-1) : -1;
    }

    std::vector<vexo::ValueMap> eventsNamed(const QString& name) const {
        std::vector<vexo::ValueMap> found;
        for (const auto& event : received) {
            if (vexo::stringArg(event, QStringLiteral("event")) == name) {
                found.push_back(event);
            }
        }
        return found;
    }

    vexo::MessengerPair messengers;
    std::shared_ptr<vexo::TextureRegistry> registry = std::make_shared<vexo::TextureRegistry>();
    std::shared_ptr<VexoVideoPlayerPlugin> plugin;
    vexo::MethodChannel channel{messengers.app(), QStringLiteral("vexo/video")};
    vexo::EventChannel events{messengers.app(), QStringLiteral("vexo/video/events")};
    vexo::EventSubscription subscription;
    std::vector<vexo::ValueMap> received;

private:
    int _answers = 0;
};

} // namespace orvane::test
