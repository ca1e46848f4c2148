#pragma once

#include "vexo/src/host/app_entry.h"

#include <QString>

#include <variant>

namespace orvane {

// The application library, loaded into this process and kept loaded for its whole life.
struct LoadedApp {
    VexoAppEntry entry = nullptr;
};

struct LoadFailure {
    QString reason;
};

// Opens the library at `libraryPath` and finds the entry point `entrySymbol` in it: the
// program's own, or the share window's.
std::variant<LoadedApp, LoadFailure> loadApp(const QString& libraryPath,
                                             const char* entrySymbol = kVexoAppEntrySymbol);

// Where the program looks for libApp.so: beside its own executable.
QString defaultAppLibraryPath();

} // namespace orvane
