#pragma once

#include "vexo/src/channels/channel_errors.h"
#include "vexo/src/channels/value.h"

#include <QByteArray>
#include <QString>

namespace vexo {

// A call on a method channel: a method name and one argument (null when there is none).
struct MethodCall {
    QString method;
    Value arguments;
};

// How calls and their answers become bytes on a channel.
class MethodCodec {
public:
    virtual ~MethodCodec() = default;

    virtual QByteArray encodeMethodCall(const MethodCall& call) const = 0;
    // Throws ChannelFormatError.
    virtual MethodCall decodeMethodCall(const QByteArray& bytes) const = 0;

    virtual QByteArray encodeSuccessEnvelope(const Value& result) const = 0;
    virtual QByteArray encodeErrorEnvelope(const PlatformError& error) const = 0;
    // The result of a success envelope; throws PlatformException for an error envelope and
    // ChannelFormatError for anything else. An empty reply is not an envelope: it means no
    // handler, and the channel turns it into the missing-handler failure before decoding.
    virtual Value decodeEnvelope(const QByteArray& bytes) const = 0;
};

// The toolkit's standard method codec over StandardMessageCodec. A call is the method name
// followed by the argument; a success envelope is byte 0 and the result; an error envelope is
// byte 1, the code, the message (or null) and the details.
class StandardMethodCodec final : public MethodCodec {
public:
    static const StandardMethodCodec& instance();

    QByteArray encodeMethodCall(const MethodCall& call) const override;
    MethodCall decodeMethodCall(const QByteArray& bytes) const override;
    QByteArray encodeSuccessEnvelope(const Value& result) const override;
    QByteArray encodeErrorEnvelope(const PlatformError& error) const override;
    Value decodeEnvelope(const QByteArray& bytes) const override;
};

// The toolkit's JSON method codec, used by its navigation channel: a call is
// {"method": name, "args": argument}, a success envelope [result], an error envelope
// [code, message, details]. It carries null, booleans, numbers, strings, lists and maps with
// string keys; other values are refused.
class JsonMethodCodec final : public MethodCodec {
public:
    static const JsonMethodCodec& instance();

    QByteArray encodeMethodCall(const MethodCall& call) const override;
    MethodCall decodeMethodCall(const QByteArray& bytes) const override;
    QByteArray encodeSuccessEnvelope(const Value& result) const override;
    QByteArray encodeErrorEnvelope(const PlatformError& error) const override;
    Value decodeEnvelope(const QByteArray& bytes) const override;
};

} // namespace vexo
