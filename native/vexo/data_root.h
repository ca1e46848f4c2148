#pragma once

#include <QString>

namespace orvane {

// The application's data folder, as the application itself names it ($XDG_DATA_HOME/Tovik);
// the host keeps its own files (crash reports, group folders) there too.
QString hostDataRoot();

// The folder of zipped drops inside the application's private temporary folder
// ($XDG_CACHE_HOME/Tovik/tmp/vexo_drops), next to the application's own temporary copies.
QString hostDropsFolder();

// Where the crash handler leaves its reports, under `dataRoot`.
QString crashReportsFolder(const QString& dataRoot);

} // namespace orvane
