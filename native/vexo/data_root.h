#pragma once

#include <QString>

namespace orvane {

// The application's data folder, as the application itself names it ($XDG_DATA_HOME/Tovik);
// the host keeps its own files (crash reports, group folders) there too.
QString hostDataRoot();

// Where the crash handler leaves its reports, under `dataRoot`.
QString crashReportsFolder(const QString& dataRoot);

} // namespace orvane
