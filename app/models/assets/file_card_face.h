#pragma once

#include "app/core/files/file_controller.h"
#include "app/core/files/upload_types.h"
#include "app/models/asset.h"

#include <QString>

#include <optional>

namespace tovik {

class AppLocalizations;

enum class FileCardIcon { document, download, close };
enum class FileCardLink { none, download, showInFolder };

// What a file card shows for its file's transfer state, in the current language.
struct FileCardFace {
    QString name;
    QString description; // may be empty
    FileCardLink link = FileCardLink::none;
    FileCardIcon icon = FileCardIcon::document;
    bool busy = false;
    // The ring's fraction while busy; none draws a spinner.
    std::optional<double> ringFraction;

    // "8.4 MB - Download": the description, the separator and the link label.
    QString secondLine(const AppLocalizations& texts) const;
    QString linkLabel(const AppLocalizations& texts) const;

    friend bool operator==(const FileCardFace&, const FileCardFace&) = default;
};

// The smallest visible fraction of an upload ring, so that a ring at 0 still shows.
inline constexpr double kFileRingSliver = 0.027;

// `download`: the controller's state, none without a controller; `upload`: the progress of an
// outgoing file's upload, none for a received file.
FileCardFace fileCardFace(const Asset& asset, const std::optional<FileResourceState>& download,
                          const std::optional<UploadProgress>& upload,
                          const AppLocalizations& texts);

// The card's upload fraction: bytes done over total within [0, 1]; the sliver when the total
// is 0.
double fileCardUploadFraction(const UploadProgress& upload);
// The media disc's upload fraction: as the card's, but never below the sliver.
double uploadDiscFraction(const UploadProgress& upload);

// The name a file card shows ("File" / "文件" when the asset has none).
QString fileCardName(const Asset& asset, const AppLocalizations& texts);

} // namespace tovik
