#pragma once

// Optional C functions of the host executable, looked up by name in the running process. A host
// that does not export one must not break the application: every lookup gives a function
// pointer or null, and each caller substitutes its own default for null.
//
// Each symbol name is looked up once, on first use, and the outcome is kept for the life of the
// process: a symbol that was missing then stays missing, even if a library loaded later
// provides it.

#include <cstdint>

namespace vexo {

using NativeDoubleFn = double (*)();
using NativeInt32Fn = std::int32_t (*)();
using NativeVoidFn = void (*)();
using NativeVoidDoubleFn = void (*)(double);
using NativeWakeCallback = void (*)();
using NativeVoidCallbackFn = void (*)(NativeWakeCallback);
// The link finder: (UTF-16 code units, length in code units, out: answer size in bytes) ->
// a table allocated with the C allocator, or null.
using NativeMatchUrlFn = std::uint8_t* (*)(const std::uint16_t* text, std::int32_t length,
                                           std::int32_t* outSize);
using NativeFreeFn = void (*)(std::uint8_t* table);

// For vexo_keyboard_height, vexo_system_keyboard_height, vexo_keyboard_anim_duration and
// vexo_keyboard_anim_target.
NativeDoubleFn vexoLookupDouble(const char* name);
// For vexo_keyboard_anim_gen, vexo_is_tracking and vexo_device_orientation.
NativeInt32Fn vexoLookupInt32(const char* name);
// vexo_disable_interactive_dismiss.
NativeVoidFn vexoLookupVoid();
// vexo_enable_interactive_dismiss.
NativeVoidDoubleFn vexoLookupVoidDouble();
// vexo_register_wake_callback.
NativeVoidCallbackFn vexoLookupVoidCallback();
// vexo_match_url and vexo_free.
NativeMatchUrlFn vexoLookupMatchUrl();
NativeFreeFn vexoLookupFree();

// The address of `name` in the process, looked up on the first call for that name and
// remembered; null when it was missing then.
void* vexoLookupSymbol(const char* name);

} // namespace vexo
