#pragma once

#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/channels/method_codec.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

namespace vexo {

// The answer to one method call. Move-only; answer once, from any thread. Dropping it
// unanswered answers "not implemented".
class MethodResult {
public:
    MethodResult(BinaryReply reply, const MethodCodec& codec)
        : _reply(std::move(reply)), _codec(&codec) {}
    MethodResult(MethodResult&&) noexcept = default;
    MethodResult& operator=(MethodResult&&) noexcept = default;

    void success(const Value& result = {});
    void error(const QString& code, std::optional<QString> message = std::nullopt,
               const Value& details = {});
    void error(const PlatformError& error);
    void notImplemented();

private:
    BinaryReply _reply;
    const MethodCodec* _codec;
};

using MethodCallHandler = std::function<void(const MethodCall& call, MethodResult result)>;

// A named method channel on one side of the messenger. The same class serves both sides: App
// invokes and Orvane's plug-ins handle, and a plug-in may call back on the same name.
//
// The channel does not own its handler's lifetime beyond the messenger's table: the handler
// stays registered until it is replaced or removed, whether or not the channel object lives.
// A channel may outlive its messenger: its calls then fail as not implemented, at once.
class MethodChannel {
public:
    MethodChannel(BinaryMessenger& messenger, QString name,
                  const MethodCodec& codec = StandardMethodCodec::instance());

    const QString& name() const { return _name; }
    BinaryMessenger& messenger() const { return *_messenger; }
    const MethodCodec& codec() const { return *_codec; }

    // Calls `method` on the other side. Exactly one of the callbacks runs, later, on the main
    // thread: `onSuccess` with the result, or `onFailure` with a PlatformException, a
    // MissingPluginException (no handler, or the method is not implemented) or a
    // ChannelFormatError. Arguments that the codec cannot carry throw ChannelFormatError here.
    void invokeMethod(const QString& method, const Value& arguments,
                      std::function<void(Value)> onSuccess,
                      std::function<void(std::exception_ptr)> onFailure) const;

    // The same call as a coroutine: the result, or one of the exceptions above.
    QCoro::Task<Value> invoke(QString method, Value arguments = {}) const;

    // Handles calls from the other side; an empty handler removes it. A handler that throws
    // answers nothing (the caller sees the missing-handler failure).
    void setMethodCallHandler(MethodCallHandler handler);

private:
    BinaryMessenger* _messenger;
    // Calls go through a weak hold on the messenger, so a call made after it is gone fails.
    MessagePoster _poster;
    QString _name;
    const MethodCodec* _codec;
};

} // namespace vexo
