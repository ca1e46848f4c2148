/*
 * Decides whether a received file may be opened by checking the file itself and then up to three
 * readings of its MIME type against a list of runnable types. One match is enough to refuse.
 */
#include "app/models/assets/received_file_typing.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>

#include <array>

namespace tovik {
namespace {

// Types that run or install code, and the types they inherit from.
constexpr std::array kReceivedFileRunnableTypes = {
    "application/x-executable",
    "application/x-sharedlib",
    "application/x-pie-executable",
    "application/x-shellscript",
    "application/x-desktop",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/x-msi",
    "application/vnd.microsoft.portable-executable",
    "application/x-perl",
    "application/x-python",
    "text/x-python",
    "text/x-python3",
    "application/x-ruby",
    "application/javascript",
    "text/javascript",
    "application/x-java-archive",
    "application/java-archive",
    "application/x-deb",
    "application/vnd.debian.binary-package",
    "application/x-rpm",
    "application/x-appimage",
    "application/vnd.appimage",
    "application/x-flatpak",
    "application/vnd.flatpak",
    "application/x-csh",
    "application/x-elf",
    "application/x-object",
    "application/x-core",
    "application/x-trash",
};

bool receivedTypeRuns(const QMimeType& type) {
    if (!type.isValid()) {
        return false;
    }
    for (const char* runnable : kReceivedFileRunnableTypes) {
        // inherits also matches the type itself, so the list covers both the named types and those
        // derived from them.
        if (type.inherits(QLatin1String(runnable))) {
            return true;
        }
    }
    return false;
}

} // namespace

bool mayOpenReceivedFile(const QString& path) {
    const QFileInfo info(path);
    // A missing path or a directory is refused here, before any type lookup.
    if (!info.isFile() || info.isExecutable()) {
        return false;
    }
    const QMimeDatabase database;
    // Contents and name can disagree, so each is read separately: a shell script named "notes.txt"
    // is plain text by name only. The third lookup adds Qt's default choice, which weighs both.
    const QMimeType byContent = database.mimeTypeForFile(path, QMimeDatabase::MatchContent);
    const QMimeType byName = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    const QMimeType decided = database.mimeTypeForFile(path);
    return !receivedTypeRuns(byContent) && !receivedTypeRuns(byName) && !receivedTypeRuns(decided);
}

} // namespace tovik
