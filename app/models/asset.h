#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace tovik {

enum class AssetType { photo, video, sound, file };

// The separately stored thumbnail of a photo or video.
struct AssetThumb {
    QString fileId;
    QByteArray key;
    QByteArray iv;
    QByteArray checksum;
    QString name;
    std::int64_t size = 0; // as its message declares it; 0 when it declares none
};

// The one attachment of a displayed message, with what fetching, decrypting and verifying its
// file needs and what shows before the file arrives. Which optional fields are set depends on the
// type: previews and pixel sizes for photos and videos, type text and name for videos and files,
// the file's size (as the message declares it, which bounds its download) for every type.
struct Asset {
    AssetType type = AssetType::file;
    QString fileId;
    std::optional<QByteArray> inlinePreview;
    std::optional<AssetThumb> thumb;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<std::chrono::milliseconds> duration;
    std::optional<QString> mimeType;
    std::optional<std::int64_t> size;
    std::optional<QString> name;
    QByteArray key;
    QByteArray iv;
    QByteArray checksum; // MD5 of the plain file
};

// The kind under which a local file is sent.
enum class FileKind { image, video, file };

// The extension (".pdf") that a MIME type stands for; parameters, case and surrounding blanks do
// not matter. Nothing for an absent, empty or unknown type.
std::optional<QString> extensionForMimeType(const std::optional<QString>& mimeType);

// The name under which an asset's file is cached, saved and shared: the sender's name when it has
// an extension, else the name or the file id followed by the extension its type suggests.
QString assetFilename(const Asset& asset);
QString assetThumbFilename(const AssetThumb& thumb);

bool isImageFile(const QString& name, const std::optional<QString>& mimeType);
bool isVideoFile(const QString& name, const std::optional<QString>& mimeType);
// An image when it is one, else a video when it is one, else a plain file.
FileKind fileKindOf(const QString& name, const std::optional<QString>& mimeType);

} // namespace tovik
