#pragma once

// The host's side of the drop plug-in, played by a test or the kit gallery: it answers the
// application's calls and sends the drag events the user's mouse would make.

#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/channels/event_channel.h"
#include "vexo/src/channels/method_channel.h"

#include <QFileInfo>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovik::test {

class FakeDropHost {
public:
    explicit FakeDropHost(vexo::MessengerPair& messengers)
        : _methods(messengers.host(), QStringLiteral("vexo/drop")) {
        vexo::EventChannel(messengers.host(), QStringLiteral("vexo/drop/events"))
            .setStreamHandler(
                {.onListen = [this](const vexo::Value&,
                                    vexo::EventSink events) -> std::optional<vexo::PlatformError> {
                     _sink = events;
                     return std::nullopt;
                 },
                 .onCancel = {}});
        _methods.setMethodCallHandler(
            [](const vexo::MethodCall&, vexo::MethodResult result) { result.success(); });
    }

    // The application listens to the drags.
    bool listened() const { return _sink.has_value(); }

    // A drag event ("enter", "update", "exit", "drop") at `at` in window coordinates, carrying
    // the files at `paths`; without paths the event carries no list of items at all. Nothing is
    // sent before the application listens.
    void send(const char* type, QPointF at, std::optional<QStringList> paths = std::nullopt) {
        if (!_sink) {
            return;
        }
        vexo::ValueMap event{
            {"type", vexo::Value(type)}, {"x", vexo::Value(at.x())}, {"y", vexo::Value(at.y())}};
        if (paths) {
            vexo::ValueList items;
            for (const QString& path : *paths) {
                items.push_back(vexo::ValueMap{{"path", vexo::Value(path)},
                                               {"name", vexo::Value(QFileInfo(path).fileName())}});
            }
            event.insert(QStringLiteral("items"), vexo::Value(std::move(items)));
        }
        _sink->success(std::move(event));
    }

private:
    vexo::MethodChannel _methods;
    std::optional<vexo::EventSink> _sink;
};

} // namespace tovik::test
