/*
 * Turns untyped channel values into typed requests and statuses back into maps. decode picks the
 * decoder by method name, and the helpers report a missing key and a wrongly typed value alike, as
 * no value, which the decoders turn into a failure naming the field. Nothing is kept between
 * calls.
 */
#include "native/vexo_core/camera_effects/camera_effects_wire.h"

namespace orvane::effects::CameraEffectsWire {
namespace {

const QString* wireText(const vexo::ValueMap& arguments, const QString& key) {
    const vexo::Value* value = arguments.find(key);
    return value ? value->get<QString>() : nullptr;
}

// Only an integer: a number sent as a double, or a Bool, is refused.
std::optional<std::int64_t> wireInteger(const vexo::ValueMap* arguments, const QString& key) {
    // A null map is accepted here, so `clear` without arguments fails on its generation, while
    // `setEffect` reports the missing arguments first.
    const vexo::Value* value = arguments ? arguments->find(key) : nullptr;
    const std::int64_t* number = value ? value->get<std::int64_t>() : nullptr;
    return number ? std::optional(*number) : std::nullopt;
}

CameraEffectsDecoding decodeSetEffect(const vexo::ValueMap* arguments) {
    if (!arguments) {
        return CameraEffectsFailure::invalid("arguments: missing");
    }
    const QString* trackId = wireText(*arguments, QStringLiteral("trackId"));
    if (!trackId) {
        return CameraEffectsFailure::invalid("trackId: expected String");
    }
    const QString* effectText = wireText(*arguments, QStringLiteral("effect"));
    if (!effectText) {
        return CameraEffectsFailure::invalid("effect: expected String");
    }
    const auto effect = cameraEffectFromText(effectText->toStdString());
    // `none` is a known effect but is refused here, so switching off has to go through `clear`.
    if (!effect || *effect == CameraEffect::none) {
        return CameraEffectsFailure::invalid("effect: expected blur or dim");
    }
    // Checked last: a call with both a missing trackId and a generation sent as 1.0 is told about
    // the trackId.
    const auto generation = wireInteger(arguments, QStringLiteral("generation"));
    if (!generation) {
        return CameraEffectsFailure::invalid("generation: expected Int");
    }
    return CameraEffectsRequest{SetEffectRequest{trackId->toStdString(), *effect, *generation}};
}

CameraEffectsDecoding decodeClear(const vexo::ValueMap* arguments) {
    const auto generation = wireInteger(arguments, QStringLiteral("generation"));
    if (!generation) {
        return CameraEffectsFailure::invalid("generation: expected Int");
    }
    return CameraEffectsRequest{ClearRequest{*generation}};
}

QString statusText(std::string_view text) {
    // The length is passed because a string_view need not end in a zero byte.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

CameraEffectsDecoding decode(const QString& method, const vexo::ValueMap* arguments) {
    if (method == QLatin1String("available")) {
        // Arguments are not looked at, so any or none will do.
        return CameraEffectsRequest{AvailableRequest{}};
    }
    if (method == QLatin1String("setEffect")) {
        return decodeSetEffect(arguments);
    }
    if (method == QLatin1String("clear")) {
        return decodeClear(arguments);
    }
    return UnknownMethod{};
}

vexo::ValueMap encode(const CameraEffectStatus& status) {
    vexo::ValueMap map{{QStringLiteral("phase"), statusText(rawText(status.phase))},
                       {QStringLiteral("effect"), statusText(rawText(status.effect))},
                       {QStringLiteral("generation"), status.generation}};
    if (status.code) {
        map.insert(QStringLiteral("code"), QString::fromStdString(*status.code));
    }
    return map;
}

} // namespace orvane::effects::CameraEffectsWire
