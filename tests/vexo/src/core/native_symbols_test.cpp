/*
 * Checks that the lookup functions return a callable, typed pointer for a C function the running
 * process exports, and null for one it does not. The functions defined first serve as the exports
 * to find, so their names must stay unmangled and visible. The last test depends on its order: the
 * name has to be looked up once before the library providing it is loaded.
 */
#include "vexo/src/core/native_symbols.h"

#include <QLibrary>

#include <dlfcn.h>
#include <gtest/gtest.h>

// Exported by this test program the way Orvane exports its C functions.
extern "C" __attribute__((visibility("default"))) double vexo_test_keyboard_height() {
    // Exactly representable in binary, so the test can compare with EXPECT_EQ instead of a
    // tolerance.
    return 216.5;
}
extern "C" __attribute__((visibility("default"))) std::int32_t vexo_test_orientation() {
    return 3;
}

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

TEST(NativeSymbols, FindsFunctionsTheExecutableExports) {
    const NativeDoubleFn height = vexoLookupDouble("vexo_test_keyboard_height");
    ASSERT_NE(height, nullptr);
    EXPECT_EQ(height(), 216.5);
    const NativeInt32Fn orientation = vexoLookupInt32("vexo_test_orientation");
    ASSERT_NE(orientation, nullptr);
    EXPECT_EQ(orientation(), 3);
}

TEST(NativeSymbols, FunctionsTheHostDoesNotExportAreNull) {
    // Holds only while nothing linked into this program exports one of these names.
    for (const char* name : {"vexo_keyboard_height", "vexo_system_keyboard_height",
                             "vexo_keyboard_anim_duration", "vexo_keyboard_anim_target"}) {
        EXPECT_EQ(vexoLookupDouble(name), nullptr) << name;
    }
    for (const char* name :
         {"vexo_keyboard_anim_gen", "vexo_is_tracking", "vexo_device_orientation"}) {
        EXPECT_EQ(vexoLookupInt32(name), nullptr) << name;
    }
    EXPECT_EQ(vexoLookupVoid(), nullptr);
    EXPECT_EQ(vexoLookupVoidDouble(), nullptr);
    EXPECT_EQ(vexoLookupVoidCallback(), nullptr);
}

TEST(NativeSymbols, AFunctionMissingAtItsFirstLookupStaysMissing) {
    // An assertion, because the rest means nothing unless the first lookup misses.
    ASSERT_EQ(vexoLookupDouble("vexo_test_late_height"), nullptr);

    // A library loaded later, into the global scope, provides it after all.
    QLibrary late(QStringLiteral(TOVIK_LATE_SYMBOL_LIBRARY));
    // Puts the library's symbols in the global scope; otherwise the dlsym call below would not
    // find the function.
    late.setLoadHints(QLibrary::ExportExternalSymbolsHint);
    ASSERT_TRUE(late.load()) << late.errorString().toStdString();
    // Proves the function is reachable by now, so the null that follows is the remembered first
    // answer.
    ASSERT_NE(dlsym(RTLD_DEFAULT, "vexo_test_late_height"), nullptr);

    EXPECT_EQ(vexoLookupDouble("vexo_test_late_height"), nullptr);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
