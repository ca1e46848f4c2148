#pragma once

#include "vexo/src/channels/channel_errors.h"
#include "vexo/src/channels/method_channel.h"

#include <memory>
#include <optional>

namespace orvane::test {

// A method call's answer as a test reads it: the value or the error, or that no handler took the
// call; `order` numbers it among whatever else the test counts in the same sequence.
struct ChannelReply {
    std::optional<vexo::Value> value;
    std::optional<vexo::PlatformError> error;
    bool notImplemented = false;
    bool answered = false;
    int order = 0;
};

// Calls `method` on `channel`; the reply fills in when the answer comes, numbered by `sequence`.
inline std::shared_ptr<ChannelReply> sendOnChannel(vexo::MethodChannel& channel,
                                                   const QString& method,
                                                   const vexo::Value& arguments, int& sequence) {
    auto reply = std::make_shared<ChannelReply>();
    channel.invokeMethod(
        method, arguments,
        [&sequence, reply](vexo::Value value) {
            reply->value = std::move(value);
            reply->answered = true;
            reply->order = ++sequence;
        },
        [&sequence, reply](std::exception_ptr failure) {
            reply->answered = true;
            reply->order = ++sequence;
            try {
                std::rethrow_exception(failure);
            } catch (const vexo::PlatformException& error) {
                reply->error = error.error();
            } catch (const vexo::MissingPluginException&) {
                reply->notImplemented = true;
            }
        });
    return reply;
}

} // namespace orvane::test
