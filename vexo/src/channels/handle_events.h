#pragma once

// One event channel whose events name the native object they belong to by a "handle", shared by
// every controller of that kind: the stream is followed while some controller follows its
// handle, and each event reaches the controllers of its handle, decoded once.

#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/channels/event_channel.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <variant>

namespace vexo {

template <typename Event> class HandleEventStream {
public:
    using EventHandler = std::function<void(const Event&)>;
    // A failure on the stream, in its text form.
    using FailureHandler = std::function<void(const QString&)>;
    // An event map as its handle and event, or the failure's text.
    using Decoded = std::variant<std::pair<std::int64_t, Event>, QString>;
    using Decoder = std::function<Decoded(const Value&)>;
    // A native error on the stream in the binding's text form.
    using ErrorText = std::function<QString(const PlatformError&)>;
    // Sees each decoded event first; true keeps it from the controllers.
    using Interceptor = std::function<bool(std::int64_t handle, const Event&)>;

    HandleEventStream(QString channel, Decoder decode, ErrorText errorText,
                      Interceptor intercept = {})
        : _state(std::make_shared<State>()) {
        _state->channel = std::move(channel);
        _state->decode = std::move(decode);
        _state->errorText = std::move(errorText);
        _state->intercept = std::move(intercept);
    }

    // The events of `handle` until the subscription goes; `messenger` opens the stream when
    // nobody follows it yet (none: the events never come).
    EventSubscription listen(BinaryMessenger* messenger, std::int64_t handle, EventHandler onEvent,
                             FailureHandler onFailure) {
        const std::uint64_t id = _state->nextId++;
        _state->listeners.emplace(id, Listener{handle, std::move(onEvent), std::move(onFailure)});
        if (!_state->subscription.isActive() && messenger) {
            const std::weak_ptr<State> weakState = _state;
            _state->subscription =
                EventChannel(*messenger, _state->channel)
                    .listen({}, EventListener{
                                    [weakState](const Value& event) {
                                        if (auto state = weakState.lock()) {
                                            state->dispatch(event);
                                        }
                                    },
                                    [weakState](const PlatformError& error) {
                                        if (auto state = weakState.lock()) {
                                            state->failAll(state->errorText(error));
                                        }
                                    },
                                    {},
                                });
        }
        return EventSubscription([weakState = std::weak_ptr<State>(_state), id] {
            if (auto state = weakState.lock()) {
                state->listeners.erase(id);
                if (state->listeners.empty()) {
                    state->subscription.cancel();
                }
            }
        });
    }

private:
    struct Listener {
        std::int64_t handle;
        EventHandler onEvent;
        FailureHandler onFailure;
    };

    struct State {
        QString channel;
        Decoder decode;
        ErrorText errorText;
        Interceptor intercept;
        EventSubscription subscription;
        std::map<std::uint64_t, Listener> listeners;
        std::uint64_t nextId = 0;

        void failAll(const QString& failure) const {
            // A listener may leave while another one handles the failure.
            const auto copy = listeners;
            for (const auto& [id, listener] : copy) {
                listener.onFailure(failure);
            }
        }

        void dispatch(const Value& event) const {
            const Decoded decoded = decode(event);
            if (const auto* failure = std::get_if<QString>(&decoded)) {
                failAll(*failure);
                return;
            }
            const auto& [handle, decodedEvent] = std::get<std::pair<std::int64_t, Event>>(decoded);
            if (intercept && intercept(handle, decodedEvent)) {
                return;
            }
            const auto copy = listeners;
            for (const auto& [id, listener] : copy) {
                if (listener.handle == handle) {
                    listener.onEvent(decodedEvent);
                }
            }
        }
    };

    std::shared_ptr<State> _state;
};

} // namespace vexo
