/*
 * Implements two wire formats for method calls and their answers: a binary one that strings tagged
 * values together, and a JSON one that converts between Value and Qt's JSON types. Encoding builds
 * the bytes directly, while decoding checks the message's outer shape before it hands out a
 * result. An error envelope leaves decodeEnvelope as a thrown PlatformException and a malformed
 * one as ChannelFormatError, so a normal return means success. The codecs keep no state, which
 * lets one shared instance of each serve any number of channels.
 */
#include "vexo/src/channels/method_codec.h"

#include "vexo/src/channels/standard_codec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace vexo {

namespace {

constexpr char kSuccess = 0;
constexpr char kError = 1;

QString requireString(const Value& value, const char* what) {
    if (const auto* text = value.get<QString>()) {
        return *text;
    }
    throw ChannelFormatError(std::string("invalid envelope: ") + what + " is not a string");
}

} // namespace

const StandardMethodCodec& StandardMethodCodec::instance() {
    static const StandardMethodCodec codec;
    return codec;
}

QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall& call) const {
    QByteArray out;
    // Both values go into the same buffer because padding is computed from its current size. The
    // method "ab" takes 4 bytes (type, size, two letters), so a double argument has its type at
    // offset 4, three zero bytes, and its number at offset 8.
    StandardMessageCodec::writeValue(out, Value(call.method));
    StandardMessageCodec::writeValue(out, call.arguments);
    return out;
}

MethodCall StandardMethodCodec::decodeMethodCall(const QByteArray& bytes) const {
    CodecReader reader(bytes);
    const Value method = reader.readValue();
    Value arguments = reader.readValue();
    if (!reader.atEnd()) {
        throw ChannelFormatError("invalid method call: bytes left after the arguments");
    }
    return MethodCall{requireString(method, "method name"), std::move(arguments)};
}

QByteArray StandardMethodCodec::encodeSuccessEnvelope(const Value& result) const {
    // The envelope byte is in place before the value is written and so counts towards alignment: a
    // double result has its type at offset 1, six zero bytes, and its number at offset 8.
    QByteArray out(1, kSuccess);
    StandardMessageCodec::writeValue(out, result);
    return out;
}

QByteArray StandardMethodCodec::encodeErrorEnvelope(const PlatformError& error) const {
    QByteArray out(1, kError);
    StandardMessageCodec::writeValue(out, Value(error.code));
    StandardMessageCodec::writeValue(out, error.message ? Value(*error.message) : Value());
    StandardMessageCodec::writeValue(out, error.details);
    return out;
}

Value StandardMethodCodec::decodeEnvelope(const QByteArray& bytes) const {
    if (bytes.isEmpty()) {
        throw ChannelFormatError("expected an envelope, got nothing");
    }
    // Reads from offset 1 of the whole message instead of a slice without the first byte, so that
    // the reader skips the same padding the encoder wrote.
    CodecReader reader(bytes, 1);
    if (bytes[0] == kSuccess) {
        Value result = reader.readValue();
        if (reader.atEnd()) {
            return result;
        }
    } else if (bytes[0] == kError) {
        const Value code = reader.readValue();
        const Value message = reader.readValue();
        Value details = reader.readValue();
        // Some hosts append a stack trace as a fourth value; it is read and dropped.
        if (!reader.atEnd()) {
            reader.readValue();
        }
        if (reader.atEnd() && (message.isNull() || message.get<QString>())) {
            PlatformError error{requireString(code, "error code"), toString(message),
                                std::move(details)};
            throw PlatformException(std::move(error));
        }
    }
    // Reached by a first byte other than 0 or 1, by bytes left after the expected values, and by
    // an error whose message is neither null nor a string.
    throw ChannelFormatError("invalid envelope");
}

namespace {

QJsonValue toJson(const Value& value);

QJsonValue toJsonNumberList(const auto& list) {
    QJsonArray array;
    for (const auto number : list) {
        array.append(static_cast<double>(number));
    }
    return array;
}

// Visitor with one overload per kind of Value. Lists and maps recurse through toJson, and a
// refused value at any depth throws out of the whole conversion, so no partial JSON is produced.
struct JsonWriter {
    QJsonValue operator()(std::monostate) const { return QJsonValue(QJsonValue::Null); }
    QJsonValue operator()(bool flag) const { return flag; }
    QJsonValue operator()(std::int64_t integer) const { return static_cast<qint64>(integer); }
    QJsonValue operator()(double real) const {
        if (!std::isfinite(real)) {
            throw ChannelFormatError("JSON has no form for a non-finite number");
        }
        return real;
    }
    QJsonValue operator()(const QString& text) const { return text; }
    QJsonValue operator()(const QByteArray&) const {
        throw ChannelFormatError("JSON has no form for a byte array");
    }
    QJsonValue operator()(const Int32List& list) const { return toJsonNumberList(list); }
    QJsonValue operator()(const Int64List& list) const { return toJsonNumberList(list); }
    QJsonValue operator()(const Float32List& list) const { return toJsonNumberList(list); }
    QJsonValue operator()(const Float64List& list) const { return toJsonNumberList(list); }
    QJsonValue operator()(const ValueList& list) const {
        QJsonArray array;
        for (const auto& item : list) {
            array.append(toJson(item));
        }
        return array;
    }
    QJsonValue operator()(const ValueMap& map) const {
        QJsonObject object;
        for (const auto& [key, value] : map) {
            const auto* name = key.get<QString>();
            if (!name) {
                throw ChannelFormatError("JSON map keys must be strings");
            }
            object.insert(*name, toJson(value));
        }
        return object;
    }
};

QJsonValue toJson(const Value& value) {
    return std::visit(JsonWriter{}, value.storage());
}

Value fromJson(const QJsonValue& json) {
    switch (json.type()) {
    case QJsonValue::Bool:
        return Value(json.toBool());
    case QJsonValue::Double: {
        // JSON has a single number type, so the value decides: 3.0 becomes the integer 3, while
        // 2.5 stays a double. The bound is 2^53, below which a double holds each whole number
        // exactly; 2^53 itself stays a double.
        const double real = json.toDouble();
        // Whole numbers come back as integers, as the toolkit's JSON reader does.
        if (std::trunc(real) == real && std::fabs(real) < 9007199254740992.0) {
            return Value(json.toInteger());
        }
        return Value(real);
    }
    case QJsonValue::String:
        return Value(json.toString());
    case QJsonValue::Array: {
        ValueList list;
        for (const auto& item : json.toArray()) {
            list.push_back(fromJson(item));
        }
        return Value(std::move(list));
    }
    case QJsonValue::Object: {
        ValueMap map;
        const QJsonObject object = json.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // QJsonObject iterates its members sorted by key, so entries are appended in that
            // order and not in the order of the text: {"b":1,"a":2} gives "a" first.
            map.append(Value(it.key()), fromJson(it.value()));
        }
        return Value(std::move(map));
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return Value();
    }
    return Value();
}

QJsonDocument parseJson(const QByteArray& bytes) {
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        throw ChannelFormatError("invalid JSON: " + error.errorString().toStdString());
    }
    return document;
}

QByteArray compact(const QJsonValue& value) {
    // QJsonDocument holds only arrays and objects; wrap and cut to write any value.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // For the value 5, `wrapped` is "[5]" and mid(1, 1) leaves "5". This relies on the compact
    // form, as the indented one puts line breaks and spaces inside the brackets.
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace

const JsonMethodCodec& JsonMethodCodec::instance() {
    static const JsonMethodCodec codec;
    return codec;
}

QByteArray JsonMethodCodec::encodeMethodCall(const MethodCall& call) const {
    QJsonObject object{{QStringLiteral("method"), call.method},
                       {QStringLiteral("args"), toJson(call.arguments)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

MethodCall JsonMethodCodec::decodeMethodCall(const QByteArray& bytes) const {
    const QJsonDocument document = parseJson(bytes);
    // These lookups cannot fail before the check below: object() of a document that is not an
    // object is empty, and value() of a missing key is Undefined. A missing "args" likewise
    // becomes null arguments through fromJson.
    const QJsonValue method = document.object().value(QStringLiteral("method"));
    if (!document.isObject() || !method.isString()) {
        throw ChannelFormatError("invalid method call");
    }
    return MethodCall{method.toString(), fromJson(document.object().value(QStringLiteral("args")))};
}

QByteArray JsonMethodCodec::encodeSuccessEnvelope(const Value& result) const {
    return QByteArray("[") + compact(toJson(result)) + ']';
}

QByteArray JsonMethodCodec::encodeErrorEnvelope(const PlatformError& error) const {
    QJsonArray array{error.code,
                     error.message ? QJsonValue(*error.message) : QJsonValue(QJsonValue::Null),
                     toJson(error.details)};
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

Value JsonMethodCodec::decodeEnvelope(const QByteArray& bytes) const {
    const QJsonDocument document = parseJson(bytes);
    const QJsonArray array = document.array();
    // The element count tells the envelopes apart: [null] is a success with a null result,
    // ["E1",null,null] an error. A list result is not mistaken for an error because it is nested,
    // so the list [1,2,3] travels as [[1,2,3]].
    if (document.isArray() && array.size() == 1) {
        return fromJson(array.at(0));
    }
    if (document.isArray() && array.size() == 3 && array.at(0).isString() &&
        (array.at(1).isString() || array.at(1).isNull())) {
        PlatformError error{array.at(0).toString(),
                            array.at(1).isString() ? std::optional(array.at(1).toString())
                                                   : std::nullopt,
                            fromJson(array.at(2))};
        throw PlatformException(std::move(error));
    }
    throw ChannelFormatError("invalid envelope");
}

} // namespace vexo
