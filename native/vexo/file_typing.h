#pragma once

#include <QMimeType>
#include <QString>

namespace orvane {

// What this desktop makes of a file, decided here from its contents and its name, never from a
// type a sender attached to it.
class FileTyping {
public:
    // The file's type from its contents, its name breaking ties (QMimeDatabase's own rule).
    static QMimeType typeOf(const QString& path);

    // Whether the desktop's default application may be started on the file. Programs, shared
    // libraries, scripts, launchers (desktop entries, installers) and anything marked executable
    // could run code that someone sent; they are only ever shown in their folder. The file is
    // judged both by its contents and by its name, and refused when either says it runs.
    static bool mayOpenWithDefaultApplication(const QString& path);
};

} // namespace orvane
