/*
 * Finds native functions by name in the running process and hands them out as typed function
 * pointers. The typed lookups go through `vexoLookupSymbol` to one shared table, which asks dlsym
 * at the first request for a name and answers from memory afterwards. A symbol that is not found
 * comes back as null, so callers must test the pointer before calling it.
 */
#include "vexo/src/core/native_symbols.h"

#include <dlfcn.h>
#include <map>
#include <mutex>
#include <string>

namespace vexo {
namespace {

// The one process-wide table of lookup outcomes; it only grows. Lookups may come from any thread.
class SymbolSlots {
public:
    void* lookup(const char* name) {
        const std::lock_guard lock(_mutex);
        const auto found = _slots.find(name);
        if (found != _slots.end()) {
            return found->second;
        }
        // The whole process: the executable and everything loaded into it.
        void* address = dlsym(RTLD_DEFAULT, name);
        // Null is stored too, so a name once missed stays missing even if a library that defines
        // it is loaded later.
        _slots.emplace(name, address);
        return address;
    }

private:
    std::mutex _mutex;
    // The transparent comparison lets `find` take the C string without building a std::string for
    // each lookup.
    std::map<std::string, void*, std::less<>> _slots;
};

SymbolSlots& symbolSlots() {
    static SymbolSlots table;
    return table;
}

// Nothing checks the type here: `Fn` must match the real signature of the symbol.
template <typename Fn> Fn as(void* address) {
    return reinterpret_cast<Fn>(address);
}

} // namespace

void* vexoLookupSymbol(const char* name) {
    return symbolSlots().lookup(name);
}

NativeDoubleFn vexoLookupDouble(const char* name) {
    return as<NativeDoubleFn>(vexoLookupSymbol(name));
}

NativeInt32Fn vexoLookupInt32(const char* name) {
    return as<NativeInt32Fn>(vexoLookupSymbol(name));
}

NativeVoidFn vexoLookupVoid() {
    return as<NativeVoidFn>(vexoLookupSymbol("vexo_disable_interactive_dismiss"));
}

NativeVoidDoubleFn vexoLookupVoidDouble() {
    return as<NativeVoidDoubleFn>(vexoLookupSymbol("vexo_enable_interactive_dismiss"));
}

NativeVoidCallbackFn vexoLookupVoidCallback() {
    return as<NativeVoidCallbackFn>(vexoLookupSymbol("vexo_register_wake_callback"));
}

NativeMatchUrlFn vexoLookupMatchUrl() {
    return as<NativeMatchUrlFn>(vexoLookupSymbol("vexo_match_url"));
}

NativeFreeFn vexoLookupFree() {
    return as<NativeFreeFn>(vexoLookupSymbol("vexo_free"));
}

} // namespace vexo
