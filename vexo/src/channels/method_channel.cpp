/*
 * Turns method calls into messages and replies back into results or exceptions, and does the
 * reverse for the side that handles calls. An outgoing call is encoded, posted, and its reply
 * decoded in a callback; the coroutine form uses the same path and waits on a shared PendingCall
 * until that callback fills it. An incoming message is decoded and passed to the handler with a
 * MethodResult that owns the reply. In both directions an absent reply stands for "not
 * implemented".
 */
#include "vexo/src/channels/method_channel.h"

#include <coroutine>

namespace vexo {

void MethodResult::success(const Value& result) {
    _reply.send(_codec->encodeSuccessEnvelope(result));
}

void MethodResult::error(const QString& code, std::optional<QString> message,
                         const Value& details) {
    error(PlatformError{code, std::move(message), details});
}

void MethodResult::error(const PlatformError& error) {
    _reply.send(_codec->encodeErrorEnvelope(error));
}

void MethodResult::notImplemented() {
    _reply.send(std::nullopt);
}

MethodChannel::MethodChannel(BinaryMessenger& messenger, QString name, const MethodCodec& codec)
    : _messenger(&messenger), _poster(messenger.poster()), _name(std::move(name)), _codec(&codec) {}

void MethodChannel::invokeMethod(const QString& method, const Value& arguments,
                                 std::function<void(Value)> onSuccess,
                                 std::function<void(std::exception_ptr)> onFailure) const {
    // Encoding comes before posting, so an argument the codec refuses throws to the caller and
    // neither callback runs.
    QByteArray message = _codec->encodeMethodCall(MethodCall{method, arguments});
    _poster.post(_name, std::move(message),
                 [codec = _codec, channel = _name, method, onSuccess = std::move(onSuccess),
                  onFailure = std::move(onFailure)](std::optional<QByteArray> reply) {
                     // The outcome is stored first and the callbacks run outside the try block;
                     // otherwise an exception thrown by `onSuccess` would be caught here and
                     // reported as a failed call.
                     std::exception_ptr failure;
                     Value result;
                     try {
                         if (!reply) {
                             throw MissingPluginException(channel, method);
                         }
                         result = codec->decodeEnvelope(*reply);
                     } catch (...) {
                         failure = std::current_exception();
                     }
                     if (failure) {
                         if (onFailure) {
                             onFailure(failure);
                         }
                     } else if (onSuccess) {
                         onSuccess(std::move(result));
                     }
                 });
}

namespace {

// Shared between a waiting coroutine and the reply callback. The callback may outlive the
// coroutine (its task was dropped), so the coroutine unregisters itself when its frame goes.
struct PendingCall {
    bool done = false;
    Value value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;

    void finish() {
        // Both fields are settled before resuming, since the resumed coroutine may run to its end
        // and destroy the awaiter, which writes to `waiter` again.
        done = true;
        if (auto waiting = std::exchange(waiter, {})) {
            waiting.resume();
        }
    }
};

struct PendingCallAwaiter {
    std::shared_ptr<PendingCall> call;

    PendingCallAwaiter(std::shared_ptr<PendingCall> pending) : call(std::move(pending)) {}
    PendingCallAwaiter(const PendingCallAwaiter&) = default;
    ~PendingCallAwaiter() {
        if (call) {
            call->waiter = {};
        }
    }

    // A reply that came before the co_await must not suspend: finish() has already run and nothing
    // would resume the coroutine.
    bool await_ready() const noexcept { return call->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { call->waiter = handle; }
    Value await_resume() {
        if (call->error) {
            std::rethrow_exception(call->error);
        }
        return std::move(call->value);
    }
};

} // namespace

// QCoro tasks start when called, so the message is posted even if the task is awaited later, and
// an encoding failure surfaces from the task. Nothing after the suspension touches `this`.
QCoro::Task<Value> MethodChannel::invoke(QString method, Value arguments) const {
    auto call = std::make_shared<PendingCall>();
    invokeMethod(
        method, arguments,
        [call](Value result) {
            call->value = std::move(result);
            call->finish();
        },
        [call](std::exception_ptr error) {
            call->error = std::move(error);
            call->finish();
        });
    co_return co_await PendingCallAwaiter(call);
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
    if (!handler) {
        _messenger->setMessageHandler(_name, {});
        return;
    }
    _messenger->setMessageHandler(_name, [codec = _codec, handler = std::move(handler)](
                                             const QByteArray& message, BinaryReply reply) {
        MethodCall call;
        try {
            call = codec->decodeMethodCall(message);
        } catch (const ChannelFormatError&) {
            // An undecodable call has no method to implement.
            reply.send(std::nullopt);
            return;
        }
        handler(call, MethodResult(std::move(reply), *codec));
    });
}

} // namespace vexo
