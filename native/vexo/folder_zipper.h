#pragma once

#include "native/vexo/folder_listing.h"

#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace orvane {

// Packs a folder (or a single file) into a new ZIP archive, the item itself as the top entry
// ("Photos/..." for a folder named Photos), compressed with Deflate. What goes in is what one walk
// of the folder found (FolderListing): symbolic links inside it are left out and never followed,
// and each file is read through the folders the walk went through, so a file swapped for a link
// or for another file after the walk fails the packing instead of packing something else. The
// item itself, when it is a link, is packed as what it names, under the link's name. Runs on the
// caller's thread: callers put it on a worker.
class FolderZipper {
public:
    // The share of the archive written so far, from 0 to 1; called on the packing thread.
    using Progress = std::function<void(double fraction)>;

    // Packs `source` into `archivePath`, which must not exist yet. Answers the failure, or
    // nothing on success. Setting `cancelled` stops the packing, the walk included, with the
    // failure "cancelled"; a failed or cancelled packing leaves no archive behind. A folder past
    // `limits` is refused. `listed` runs once the walk is done, before any file is read.
    static std::optional<QString> zip(const QString& source, const QString& archivePath,
                                      const Progress& progress, const std::atomic<bool>& cancelled,
                                      const ListingLimits& limits = {},
                                      const std::function<void()>& listed = {});
};

// Where a dropped or shared folder went: the archive, or why there is none.
struct DropZip {
    QString archivePath;
    std::optional<QString> failure;
};

// Zips `source` into a new job folder of `dropsFolder` ("<UUID>/<name>.zip"), creating the
// private folder when missing; a failed packing leaves no job folder behind.
DropZip zipIntoDrops(const QString& dropsFolder, const QString& source,
                     const FolderZipper::Progress& progress, const std::atomic<bool>& cancelled);

// Thins progress reports to at most one per 1/200 below completion; the first report and every
// report at completion always pass.
class ZipProgressThinner {
public:
    bool shouldSend(double fraction);

private:
    double _lastSent = -1.0;
};

} // namespace orvane
