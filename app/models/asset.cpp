/*
 * Derives file names for assets and sorts files into images, videos and others. Naming keeps a
 * name that already has an extension, and otherwise adds one taken from the MIME type or, failing
 * that, from the asset type. Sorting looks at the MIME prefix first and then at the name's
 * extension. The functions work on strings alone and never open a file.
 */
#include "app/models/asset.h"

#include <algorithm>
#include <array>

namespace tovik {
namespace {

struct MimeExtension {
    const char* mimeType;
    const char* extension;
};

// Keys must be lower case and without parameters, because extensionForMimeType() reduces its input
// to that form before an exact comparison. Extensions include the dot, since they are appended
// directly to a name. Several types may share one extension.
constexpr MimeExtension kExtensions[] = {
    {"image/jpeg", ".jpg"},
    {"image/jpg", ".jpg"},
    {"image/png", ".png"},
    {"image/webp", ".webp"},
    {"image/gif", ".gif"},
    {"image/heic", ".heic"},
    {"image/heif", ".heic"},
    {"video/mp4", ".mp4"},
    {"video/quicktime", ".mov"},
    {"video/3gpp", ".3gp"},
    {"video/x-matroska", ".mkv"},
    {"video/webm", ".webm"},
    {"audio/mp4", ".m4a"},
    {"audio/x-m4a", ".m4a"},
    {"audio/mpeg", ".mp3"},
    {"audio/aac", ".aac"},
    {"audio/ogg", ".ogg"},
    {"audio/opus", ".ogg"},
    {"audio/wav", ".wav"},
    {"audio/x-wav", ".wav"},
    {"audio/flac", ".flac"},
    {"application/pdf", ".pdf"},
    {"application/zip", ".zip"},
    {"application/x-7z-compressed", ".7z"},
    {"application/x-tar", ".tar"},
    {"application/gzip", ".gz"},
    {"application/json", ".json"},
    {"application/xml", ".xml"},
    {"text/xml", ".xml"},
    {"application/msword", ".doc"},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", ".docx"},
    {"application/vnd.ms-excel", ".xls"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", ".xlsx"},
    {"application/vnd.ms-powerpoint", ".ppt"},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation", ".pptx"},
    {"application/rtf", ".rtf"},
    {"text/rtf", ".rtf"},
    {"text/plain", ".txt"},
    {"text/csv", ".csv"},
    {"text/html", ".html"},
    {"text/markdown", ".md"},
};

QString fallbackExtension(AssetType type) {
    switch (type) {
    case AssetType::photo:
        return QStringLiteral(".jpg");
    case AssetType::video:
        return QStringLiteral(".mp4");
    case AssetType::sound:
        return QStringLiteral(".m4a");
    case AssetType::file:
        return QStringLiteral(".bin");
    }
    // Reached if the value matches no enumerator, which a cast can produce; it also gives the
    // function a result on every path.
    return QStringLiteral(".bin");
}

QString assetExtension(const Asset& asset) {
    return extensionForMimeType(asset.mimeType).value_or(fallbackExtension(asset.type));
}

// Whether the last path segment of a name has a dot after its first character.
bool hasExtension(const QString& name) {
    // With no slash lastIndexOf() gives -1, so the segment starts at 0 and is the whole name. Dots
    // in folder names are thus ignored.
    const QStringView segment = QStringView(name).sliced(name.lastIndexOf(u'/') + 1);
    // Searching from index 1 keeps a leading dot from counting: ".profile" has no extension, while
    // "a.txt" has one. An empty segment gives -1 and so false.
    return segment.indexOf(u'.', 1) >= 0;
}

// Returns the part after the last dot, lower-cased and without the dot, to match the lists below:
// "Photo.JPG" gives "jpg". No dot, or a dot at the end, gives an empty string, which is in neither
// list.
QString nameExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.sliced(dot + 1).toLower();
}

template <std::size_t N>
bool listed(const QString& extension, const std::array<const char16_t*, N>& list) {
    return std::any_of(list.begin(), list.end(),
                       [&](const char16_t* item) { return extension == QStringView(item); });
}

} // namespace

std::optional<QString> extensionForMimeType(const std::optional<QString>& mimeType) {
    if (!mimeType || mimeType->isEmpty()) {
        return std::nullopt;
    }
    // Parameters after the semicolon are dropped before the lookup: "Audio/OGG; codecs=opus"
    // becomes "audio/ogg" and gives ".ogg".
    const qsizetype semicolon = mimeType->indexOf(u';');
    const QString type =
        (semicolon < 0 ? *mimeType : mimeType->first(semicolon)).trimmed().toLower();
    for (const MimeExtension& entry : kExtensions) {
        if (type == QLatin1String(entry.mimeType)) {
            return QString::fromLatin1(entry.extension);
        }
    }
    return std::nullopt;
}

QString assetFilename(const Asset& asset) {
    const QString name = asset.name.value_or(QString());
    if (!name.isEmpty() && hasExtension(name)) {
        return name;
    }
    // A name without an extension is kept and extended: "report" with application/pdf gives
    // "report.pdf". With no name, the file id "f1" of a photo whose MIME type is missing or
    // unlisted gives "f1.jpg".
    return (name.isEmpty() ? asset.fileId : name) + assetExtension(asset);
}

QString assetThumbFilename(const AssetThumb& thumb) {
    if (!thumb.name.isEmpty() && hasExtension(thumb.name)) {
        return thumb.name;
    }
    // Without a usable name the id replaces it entirely, even if a name without an extension was
    // given, unlike in assetFilename().
    return thumb.fileId + QStringLiteral(".webp");
}

bool isImageFile(const QString& name, const std::optional<QString>& mimeType) {
    static constexpr std::array<const char16_t*, 8> kImages = {u"jpg",  u"jpeg", u"png",  u"gif",
                                                               u"webp", u"heic", u"heif", u"bmp"};
    // A matching prefix settles it; any other type still leaves the name to decide, so "a.png"
    // sent as application/octet-stream counts as an image.
    if (mimeType && mimeType->startsWith(QLatin1String("image/"))) {
        return true;
    }
    return listed(nameExtension(name), kImages);
}

bool isVideoFile(const QString& name, const std::optional<QString>& mimeType) {
    static constexpr std::array<const char16_t*, 6> kVideos = {u"mp4",  u"m4v", u"mov",
                                                               u"webm", u"mkv", u"avi"};
    if (mimeType && mimeType->startsWith(QLatin1String("video/"))) {
        return true;
    }
    return listed(nameExtension(name), kVideos);
}

FileKind fileKindOf(const QString& name, const std::optional<QString>& mimeType) {
    // Images are tested first, so a file that passes both tests is an image.
    if (isImageFile(name, mimeType)) {
        return FileKind::image;
    }
    return isVideoFile(name, mimeType) ? FileKind::video : FileKind::file;
}

} // namespace tovik
