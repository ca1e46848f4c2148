#pragma once

// The channel face of camera effects: decoding a call of "vexo/camera_effects" into a request,
// and encoding a status for "vexo/camera_effects/events".

#include "native/vexo_core/camera_effects/camera_effects_model.h"
#include "vexo/src/channels/value.h"

#include <QString>

namespace orvane::effects::CameraEffectsWire {

// `arguments` are the call's arguments when they are a map keyed by text, else none. Method
// names match exactly; the first rule that fails decides.
CameraEffectsDecoding decode(const QString& method, const vexo::ValueMap* arguments);
// phase, effect and generation, and code only when the status has one.
vexo::ValueMap encode(const CameraEffectStatus& status);

} // namespace orvane::effects::CameraEffectsWire
