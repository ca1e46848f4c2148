#pragma once

#include "vexo/src/core/license_registry.h"

#include <QString>

namespace tovik {

// The packaged licence text of the monospace font of inline code runs.
inline constexpr auto kMonoFontLicensePath = ":/assets/fonts/JetBrainsMono-OFL.txt";

// Adds the monospace font's licence to the registry, read from the packaged text only when the
// licence list is asked for. Calling it again replaces the earlier registration.
void registerMonoFontLicense(vexo::LicenseRegistry& registry = vexo::licenseRegistry(),
                             QString path = QString::fromLatin1(kMonoFontLicensePath));

} // namespace tovik
