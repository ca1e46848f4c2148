#pragma once

#include "native/vexo/native_plugin.h"
#include "tests/native/vexo/channel_reply.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/channels/event_channel.h"
#include "vexo/src/channels/method_channel.h"

#include <QCoreApplication>

#include <memory>
#include <optional>
#include <vector>

namespace orvane::test {

// App's end of one audio channel and its events, against a plug-in served in the same process.
// Answers and events are numbered in one sequence, so a test can tell which came first.
class AudioChannelClient {
public:
    using Reply = test::ChannelReply;
    struct Event {
        vexo::ValueMap map;
        int order = 0;
    };

    AudioChannelClient(vexo::BinaryMessenger& app, const QString& name)
        : channel(app, name), events(app, name + QStringLiteral("/events")) {}

    void listen() {
        subscription = events.listen(
            {}, vexo::EventListener{[this](const vexo::Value& event) {
                                        received.push_back({*vexo::toMap(event), ++_sequence});
                                    },
                                    {},
                                    {}});
        settle();
    }

    static void settle() {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
        }
    }

    std::shared_ptr<Reply> send(const QString& method, const vexo::Value& arguments = {}) {
        return test::sendOnChannel(channel, method, arguments, _sequence);
    }

    Reply call(const QString& method, const vexo::Value& arguments = {}) {
        auto reply = send(method, arguments);
        settle();
        return *reply;
    }

    // The events of one "type", in arrival order.
    std::vector<Event> ofType(const QString& type) const {
        std::vector<Event> found;
        for (const auto& event : received) {
            if (vexo::stringArg(event.map, QStringLiteral("type")) == type) {
                found.push_back(event);
            }
        }
        return found;
    }

    // The "state" events, as "state" or "state/reason".
    std::vector<QString> states() const {
        std::vector<QString> found;
        for (const auto& event : ofType(QStringLiteral("state"))) {
            QString text = vexo::stringArg(event.map, QStringLiteral("state")).value_or(QString());
            if (const auto reason = vexo::stringArg(event.map, QStringLiteral("reason"))) {
                text += QLatin1Char('/') + *reason;
            }
            found.push_back(text);
        }
        return found;
    }

    vexo::MethodChannel channel;
    vexo::EventChannel events;
    vexo::EventSubscription subscription;
    std::vector<Event> received;

private:
    int _sequence = 0;
};

} // namespace orvane::test
