/*
 * Carries a stream of events over one channel name. The listening side sets a message handler and
 * then calls "listen"; the serving side answers that call and posts each event through a sink as
 * an envelope, with an empty message for the end. Cancelling silences the listener at once and
 * then tells the serving side. Each side keeps its own shared state with an active flag, which
 * decides whether an event still goes through.
 */
#include "vexo/src/channels/event_channel.h"

#include "vexo/src/channels/channel_warning.h"

namespace vexo {
namespace {

// An exception_ptr can only be read by throwing it again.
QString failureText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

} // namespace

EventSubscription& EventSubscription::operator=(EventSubscription&& other) noexcept {
    if (this != &other) {
        // The stream held so far is cancelled before the new one is taken over; without the self
        // check, assigning to itself would end its own stream.
        cancel();
        _cancel = std::exchange(other._cancel, {});
    }
    return *this;
}

void EventSubscription::cancel() {
    // Emptied before it runs, so a second or nested cancel finds nothing to do.
    if (auto cancel = std::exchange(_cancel, {})) {
        cancel();
    }
}

void EventSink::success(const Value& event) const {
    if (isActive()) {
        post(_state->codec->encodeSuccessEnvelope(event));
    }
}

void EventSink::error(const QString& code, std::optional<QString> message,
                      const Value& details) const {
    if (isActive()) {
        post(_state->codec->encodeErrorEnvelope(PlatformError{code, std::move(message), details}));
    }
}

void EventSink::endOfStream() const {
    if (isActive()) {
        // An empty message is the end mark that `listen` tests for before decoding. The sink stays
        // active, so a later "cancel" still finds the stream and runs onCancel.
        post(QByteArray());
    }
}

bool EventSink::isActive() const {
    // A default-made sink has no state and counts as inactive, which is why `post` may use
    // `_state` unchecked after this test.
    return _state && _state->active.load();
}

void EventSink::post(QByteArray message) const {
    _state->poster.post(_state->channel, std::move(message));
}

EventChannel::EventChannel(BinaryMessenger& messenger, QString name, const MethodCodec& codec)
    : _messenger(&messenger), _name(std::move(name)), _codec(&codec) {}

EventSubscription EventChannel::listen(const Value& arguments, EventListener listener) const {
    struct Listening {
        EventListener listener;
        bool active = true;
    };
    // Shared by the message handler, the failure callback of "listen" and the subscription, so
    // clearing `active` in one is seen by the others.
    auto listening = std::make_shared<Listening>(Listening{std::move(listener)});
    const auto* codec = _codec;

    // Set before "listen" is sent, so the first events already find a handler.
    const HandlerRegistration registration = _messenger->setMessageHandler(
        _name, [listening, codec, name = _name](const QByteArray& message, BinaryReply) {
            // Events already queued when the listener cancelled still arrive here and are dropped.
            if (!listening->active) {
                return;
            }
            const auto& listener = listening->listener;
            if (message.isEmpty()) {
                listening->active = false;
                if (listener.onDone) {
                    listener.onDone();
                }
                return;
            }
            try {
                const Value event = codec->decodeEnvelope(message);
                if (listener.onEvent) {
                    listener.onEvent(event);
                }
            } catch (const PlatformException& error) {
                // Decoding an error envelope throws this. It does not end the stream: `active`
                // stays set and later events are delivered.
                if (listener.onError) {
                    listener.onError(error.error());
                }
            } catch (const ChannelFormatError& error) {
                channelWarning(
                    QStringLiteral("undecodable event on %1: %2").arg(name, error.what()));
            }
        });

    MethodChannel methods(*_messenger, _name, *_codec);
    methods.invokeMethod(
        QStringLiteral("listen"), arguments, {},
        [listening, name = _name](std::exception_ptr failure) {
            // A refusal by the stream handler reaches onError unless the listener has cancelled
            // meanwhile; other failures, such as a missing handler, are only logged.
            try {
                std::rethrow_exception(failure);
            } catch (const PlatformException& error) {
                if (listening->active && listening->listener.onError) {
                    listening->listener.onError(error.error());
                }
            } catch (...) {
                channelWarning(
                    QStringLiteral("listening to %1 failed: %2").arg(name, failureText(failure)));
            }
        });

    // The subscription may outlive the messenger (a process-wide binding ends after the host),
    // so it holds it only weakly.
    return EventSubscription([listening, registration, poster = _messenger->poster(), name = _name,
                              codec, arguments] {
        // Cleared before the check below, so this listener goes quiet even when another has
        // replaced its handler.
        listening->active = false;
        // A later listener on the same channel has taken over: its stream is not ours to stop.
        if (!registration.remove()) {
            return;
        }
        poster.post(name, codec->encodeMethodCall({QStringLiteral("cancel"), arguments}),
                    [codec, name](std::optional<QByteArray> reply) {
                        try {
                            // No reply means nobody handled the call. It is thrown only to be
                            // caught below, so that it shares the log line with an error envelope,
                            // which makes `decodeEnvelope` throw.
                            if (!reply) {
                                throw MissingPluginException(name, QStringLiteral("cancel"));
                            }
                            codec->decodeEnvelope(*reply);
                        } catch (...) {
                            channelWarning(QStringLiteral("cancelling %1 failed: %2")
                                               .arg(name, failureText(std::current_exception())));
                        }
                    });
    });
}

void EventChannel::setStreamHandler(StreamHandler handler) {
    MethodChannel methods(*_messenger, _name, *_codec);
    // Without onListen nothing can be served, so the channel's handler is removed.
    if (!handler.onListen) {
        methods.setMethodCallHandler({});
        return;
    }
    struct Serving {
        StreamHandler handler;
        std::shared_ptr<EventSink::State> sink;

        // Takes the sink out first, so running it with no stream does nothing. What onCancel
        // returns is ignored, since the caller asked for a new stream, not for this cancel.
        void deactivate(const Value& arguments) {
            if (auto current = std::exchange(sink, {})) {
                current->active = false;
                if (handler.onCancel) {
                    handler.onCancel(arguments);
                }
            }
        }
    };
    auto serving = std::make_shared<Serving>(Serving{std::move(handler), {}});
    methods.setMethodCallHandler([serving, poster = _messenger->poster(), name = _name,
                                  codec = _codec](const MethodCall& call, MethodResult result) {
        if (call.method == QLatin1String("listen")) {
            // A second listen replaces the first listener, which is told to stop first.
            serving->deactivate(Value());
            auto state = std::make_shared<EventSink::State>();
            state->poster = poster;
            state->channel = name;
            state->codec = codec;
            serving->sink = state;
            // A returned error refuses the stream: the sink is switched off, so copies kept by the
            // handler send nothing more, and a later "cancel" finds no stream.
            if (auto refused = serving->handler.onListen(call.arguments, EventSink(state))) {
                state->active = false;
                serving->sink.reset();
                result.error(*refused);
                return;
            }
            result.success();
        } else if (call.method == QLatin1String("cancel")) {
            // After listen, cancel, cancel, the second cancel gets this error.
            if (!serving->sink) {
                result.error(QStringLiteral("error"), QStringLiteral("No active stream to cancel"));
                return;
            }
            // The stream is over before onCancel runs. If onCancel fails, the caller gets its
            // error, but the sink stays off and is not restored.
            auto current = std::exchange(serving->sink, {});
            current->active = false;
            if (serving->handler.onCancel) {
                if (auto failed = serving->handler.onCancel(call.arguments)) {
                    result.error(*failed);
                    return;
                }
            }
            result.success();
        } else {
            result.notImplemented();
        }
    });
}

} // namespace vexo
