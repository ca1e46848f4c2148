/*
 * Sends the background effect commands over a method channel and turns the maps of an event
 * channel into statuses. Two tables link the enumerators to their names on the channel: nameOf
 * reads them when sending, valueNamed when decoding. Each command carries a generation number and
 * each status brings one back, which lets a listener tell which command a status belongs to.
 * Without a messenger the commands throw, while statuses only logs a warning.
 */
#include "vexo/src/camera/x_camera_effects.h"

#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/channels/failure_policies.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/core/log.h"

#include <array>
#include <utility>

namespace vexo {
namespace {

const QString kEffectsMethods = QStringLiteral("vexo/camera_effects");
const QString kEffectsEvents = QStringLiteral("vexo/camera_effects/events");

const Logger& effectsLog() {
    static const Logger log = Log::tag(QStringLiteral("camera effects"));
    return log;
}

// A new enumerator needs a row here. Without one, nameOf sends an empty name for it and
// decodeStatus rejects each status that carries its name.
constexpr std::array kEffectNames{std::pair{XCameraEffect::none, "none"},
                                  std::pair{XCameraEffect::blur, "blur"},
                                  std::pair{XCameraEffect::dim, "dim"}};
constexpr std::array kPhaseNames{std::pair{XCameraEffectPhase::idle, "idle"},
                                 std::pair{XCameraEffectPhase::applying, "applying"},
                                 std::pair{XCameraEffectPhase::active, "active"},
                                 std::pair{XCameraEffectPhase::failed, "failed"}};

// The value's type is taken from the table's own pairs, so a phase cannot be looked up among the
// effects by mistake.
template <typename Names> auto nameOf(const Names& names, decltype(names[0].first) value) {
    for (const auto& [known, name] : names) {
        if (known == value) {
            return QLatin1String(name);
        }
    }
    return QLatin1String();
}

// The reverse of nameOf. The match is exact and case-sensitive: "blur" gives XCameraEffect::blur,
// while "Blur" or an absent name gives nothing.
template <typename Names>
auto valueNamed(const Names& names, const std::optional<QString>& name)
    -> std::optional<decltype(names[0].first)> {
    for (const auto& [known, text] : names) {
        if (name == QLatin1String(text)) {
            return known;
        }
    }
    return std::nullopt;
}

} // namespace

// Handle 7 gives "camera/7".
QString XCameraEffects::trackName(std::int64_t handle) {
    return QStringLiteral("camera/%1").arg(handle);
}

XCameraEffects& XCameraEffects::instance() {
    static MethodChannelXCameraEffects effects;
    return effects;
}

MethodChannelXCameraEffects::MethodChannelXCameraEffects(BinaryMessenger* messenger)
    : _messenger(messenger) {}

BinaryMessenger* MethodChannelXCameraEffects::messenger() const {
    return _messenger ? _messenger : defaultMessenger();
}

// Platform errors become XCameraException through `translated`. The missing messenger is reported
// before that step and stays a MissingPluginException.
QCoro::Task<Value> MethodChannelXCameraEffects::invoke(QString method, Value arguments) const {
    BinaryMessenger* host = messenger();
    if (!host) {
        throw MissingPluginException(kEffectsMethods, method);
    }
    const MethodChannel channel(*host, kEffectsMethods);
    co_return co_await translated<XCameraException>(
        channel.invoke(std::move(method), std::move(arguments)));
}

// A reply that is not a boolean throws instead of counting as "not available".
QCoro::Task<bool> MethodChannelXCameraEffects::available() {
    const Value answer = co_await invoke(QStringLiteral("available"), {});
    const auto flag = toBool(answer);
    if (!flag) {
        throw ChannelFormatError("available answered " + describe(answer).toStdString());
    }
    co_return *flag;
}

// `effect` is not checked here, so callers must keep to blur and dim; taking an effect away is the
// job of clear, which needs no track.
QCoro::Task<void> MethodChannelXCameraEffects::setEffect(QString trackId, XCameraEffect effect,
                                                         std::int64_t generation) {
    Value arguments =
        ValueMap{{QStringLiteral("trackId"), Value(trackId)},
                 {QStringLiteral("effect"), Value(QString(nameOf(kEffectNames, effect)))},
                 {QStringLiteral("generation"), Value(generation)}};
    co_await invoke(QStringLiteral("setEffect"), std::move(arguments));
}

QCoro::Task<void> MethodChannelXCameraEffects::clear(std::int64_t generation) {
    Value arguments = ValueMap{{QStringLiteral("generation"), Value(generation)}};
    co_await invoke(QStringLiteral("clear"), std::move(arguments));
}

// Not a coroutine, so the messenger is looked up at once and only this one time. With no messenger
// the caller gets an empty subscription and no status ever arrives; a later default messenger is
// not picked up, so the caller has to subscribe again.
EventSubscription MethodChannelXCameraEffects::statuses(StatusHandler onStatus) {
    BinaryMessenger* host = messenger();
    if (!host) {
        effectsLog().w(QStringLiteral("no host for the effect statuses"));
        return {};
    }
    EventListener listener;
    // The handler is moved into the listener because it is needed long after this method returns.
    // A map that cannot be decoded is logged and skipped, and the handler is not called for it.
    listener.onEvent = [onStatus = std::move(onStatus)](const Value& event) {
        if (const auto status = decodeStatus(event)) {
            onStatus(*status);
        } else {
            effectsLog().w(QStringLiteral("not a status: ") + describe(event));
        }
    };
    // Errors of the stream are only logged; `onStatus` does not learn of them.
    listener.onError = [](const PlatformError& error) {
        effectsLog().w(QStringLiteral("status stream: ") + error.code);
    };
    return EventChannel(*host, kEffectsEvents).listen({}, std::move(listener));
}

// Phase, effect and generation must all be readable, or there is no status: {phase: "active",
// effect: "blur", generation: 3} decodes, but the same map without its generation does not. A
// missing code is accepted in any phase, even `failed`.
std::optional<XCameraEffectStatus> MethodChannelXCameraEffects::decodeStatus(const Value& event) {
    const auto phase = valueNamed(kPhaseNames, stringArg(event, QStringLiteral("phase")));
    const auto effect = valueNamed(kEffectNames, stringArg(event, QStringLiteral("effect")));
    const auto generation = intArg(event, QStringLiteral("generation"));
    if (!phase || !effect || !generation) {
        return std::nullopt;
    }
    return XCameraEffectStatus{*phase, *effect, *generation,
                               stringArg(event, QStringLiteral("code"))};
}

} // namespace vexo
