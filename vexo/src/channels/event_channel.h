#pragma once

#include "vexo/src/channels/method_channel.h"

#include <atomic>
#include <functional>
#include <memory>

namespace vexo {

// A listener's hold on an event stream. Move-only; cancelling, or destroying it, asks the native
// side to stop and drops whatever still arrives.
class EventSubscription {
public:
    EventSubscription() = default;
    explicit EventSubscription(std::function<void()> cancel) : _cancel(std::move(cancel)) {}
    EventSubscription(EventSubscription&& other) noexcept
        : _cancel(std::exchange(other._cancel, {})) {}
    EventSubscription& operator=(EventSubscription&& other) noexcept;
    EventSubscription(const EventSubscription&) = delete;
    EventSubscription& operator=(const EventSubscription&) = delete;
    ~EventSubscription() { cancel(); }

    void cancel();
    bool isActive() const { return static_cast<bool>(_cancel); }

private:
    std::function<void()> _cancel;
};

struct EventListener {
    std::function<void(const Value& event)> onEvent;
    // Errors the native side puts on the stream, and a refused "listen".
    std::function<void(const PlatformError& error)> onError;
    // The native side ended the stream.
    std::function<void()> onDone;
};

// Where a stream handler puts its events. Copyable and usable from any thread; everything it
// sends reaches the listener on the main thread in the order it was sent. Once the listener has
// cancelled (or listened anew), the sink is inert.
class EventSink {
public:
    EventSink() = default;

    void success(const Value& event) const;
    void error(const QString& code, std::optional<QString> message = std::nullopt,
               const Value& details = {}) const;
    void endOfStream() const;
    bool isActive() const;

private:
    friend class EventChannel;
    struct State {
        MessagePoster poster;
        QString channel;
        const MethodCodec* codec;
        std::atomic<bool> active{true};
    };
    explicit EventSink(std::shared_ptr<State> state) : _state(std::move(state)) {}
    void post(QByteArray message) const;

    std::shared_ptr<State> _state;
};

// The native side of an event channel. A failure returned from onListen refuses the listener.
struct StreamHandler {
    std::function<std::optional<PlatformError>(const Value& arguments, EventSink sink)> onListen;
    std::function<std::optional<PlatformError>(const Value& arguments)> onCancel;
};

// A named event channel. The listening side sends "listen" (with its arguments) to start the
// stream and "cancel" to stop it; the serving side answers them through its StreamHandler and
// sends events as success envelopes, errors as error envelopes and the end as an empty message.
class EventChannel {
public:
    EventChannel(BinaryMessenger& messenger, QString name,
                 const MethodCodec& codec = StandardMethodCodec::instance());

    const QString& name() const { return _name; }

    // Listening side. One listener per channel and side: listening again takes the stream over
    // from the earlier listener, whose cancel then changes nothing.
    [[nodiscard]] EventSubscription listen(const Value& arguments, EventListener listener) const;

    // Serving side. An empty `onListen` removes the handler.
    void setStreamHandler(StreamHandler handler);

private:
    BinaryMessenger* _messenger;
    QString _name;
    const MethodCodec* _codec;
};

} // namespace vexo
