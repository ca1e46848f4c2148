#pragma once

#include <QString>

#include <optional>

namespace orvane {

// The application's data folder, as the application itself names it ($XDG_DATA_HOME/Tovik);
// the host keeps its own files (crash reports, group folders) there too.
QString hostDataRoot();

// Creates the folder `path` (mode 0700) when missing; anything but a folder of this user there
// (a link, a file, another user's folder) is refused with the reason, so nobody can redirect
// what is written inside.
std::optional<QString> ensurePrivateFolder(const QString& path);

// The folder of zipped drops inside the application's private temporary folder
// ($XDG_CACHE_HOME/Tovik/tmp/vexo_drops), next to the application's own temporary copies.
QString hostDropsFolder();

// The camera's stills and movies, beside the drops ($XDG_CACHE_HOME/Tovik/tmp/vexo_camera).
QString hostCameraFolder();

// Where the crash handler leaves its reports, under `dataRoot`.
QString crashReportsFolder(const QString& dataRoot);

} // namespace orvane
