#pragma once

#include "native/vexo/native_plugin.h"
#include "vexo/src/channels/event_channel.h"
#include "vexo/src/channels/method_channel.h"

#include <QString>

#include <memory>
#include <optional>

namespace orvane {

// Arguments count only as a map whose every key is text.
inline const vexo::ValueMap* textKeyedMap(const vexo::Value& arguments) {
    const vexo::ValueMap* map = vexo::toMap(arguments);
    if (!map) {
        return nullptr;
    }
    for (const auto& [key, value] : *map) {
        if (!key.get<QString>()) {
            return nullptr;
        }
    }
    return map;
}

// Registers a plug-in's method channel and its event channel. Both reach the plug-in through a
// weak pointer, so a call or a listener arriving after it is gone does nothing. The listener is
// kept in `sink`; `listened`, when given, runs once a listener has arrived, and `unlistened` once
// it has gone.
template <typename Plugin>
void registerMethodsAndEvents(PluginRegistrar& registrar, const QString& methods,
                              const QString& events, const std::weak_ptr<Plugin>& weak,
                              void (Plugin::*handle)(const vexo::MethodCall&, vexo::MethodResult),
                              std::optional<vexo::EventSink> Plugin::*sink,
                              void (Plugin::*listened)() = nullptr,
                              void (Plugin::*unlistened)() = nullptr) {
    vexo::MethodChannel(registrar.messenger(), methods)
        .setMethodCallHandler(
            [weak, handle](const vexo::MethodCall& call, vexo::MethodResult result) {
                if (auto self = weak.lock()) {
                    ((*self).*handle)(call, std::move(result));
                }
            });
    vexo::EventChannel(registrar.messenger(), events)
        .setStreamHandler(
            {[weak, sink, listened](const vexo::Value&,
                                    vexo::EventSink given) -> std::optional<vexo::PlatformError> {
                 if (auto self = weak.lock()) {
                     (*self).*sink = std::move(given);
                     if (listened) {
                         ((*self).*listened)();
                     }
                 }
                 return std::nullopt;
             },
             [weak, sink, unlistened](const vexo::Value&) -> std::optional<vexo::PlatformError> {
                 if (auto self = weak.lock()) {
                     ((*self).*sink).reset();
                     if (unlistened) {
                         ((*self).*unlistened)();
                     }
                 }
                 return std::nullopt;
             }});
}

} // namespace orvane
