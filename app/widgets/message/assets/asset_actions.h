#pragma once

#include "app/models/asset.h"
#include "app/widgets/message/assets/message_media_env.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/files/x_files.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tovik {

class FileService;

using FileSaveStatus = vexo::XFileSaveStatus;

// The desktop's save and share of a local file.
class FileExportPlatform {
public:
    virtual ~FileExportPlatform() = default;
    // Asks where to save a copy and writes it there; throws when the copy failed.
    virtual QCoro::Task<FileSaveStatus> saveCopy(QString path, std::optional<QString> mimeType) = 0;
    // Offers what can be done with the file (copy it, show it in its folder, open it).
    virtual QCoro::Task<void> share(QString path, std::optional<QString> mimeType) = 0;
};

// The host's "saveCopy" and "share" (through the file operations of vexo).
class ChannelFileExportPlatform final : public FileExportPlatform {
public:
    // Through the application's messenger; none is the process's default one.
    explicit ChannelFileExportPlatform(vexo::BinaryMessenger* messenger = nullptr)
        : _messenger(messenger) {}

    QCoro::Task<FileSaveStatus> saveCopy(QString path, std::optional<QString> mimeType) override;
    QCoro::Task<void> share(QString path, std::optional<QString> mimeType) override;

private:
    vexo::BinaryMessenger* _messenger;
};

// Makes a message's file available on this machine and hands it to the desktop: the gallery's
// save and share, and the chat's edit of a sent photo.
class MessageAssetActions final : public AssetActions, public vexo::HasWeak {
public:
    using Toast = std::function<void(const QString& text)>;

    MessageAssetActions(FileService& files, std::shared_ptr<FileExportPlatform> platform,
                        Toast toast);

    // The local copy of the asset's file, downloading it first at the user's priority; none
    // when it cannot be had.
    QCoro::Task<std::optional<QString>> locateAsset(Asset asset);
    QCoro::Task<void> shareAsset(Asset asset);
    // "Couldn't save" without a local copy.
    QCoro::Task<void> saveAsset(Asset asset);
    // "Saved" once saved; nothing when cancelled; "Couldn't save" when the copy failed.
    QCoro::Task<void> saveFileCopy(QString path, std::optional<QString> mimeType);

    void save(const Asset& asset) override;
    void share(const Asset& asset) override;

    // Whether the gallery offers save and share for the asset: it must be on the service.
    static bool exportable(const std::optional<Asset>& asset);

private:
    FileService& _files;
    std::shared_ptr<FileExportPlatform> _platform;
    Toast _toast;
};

} // namespace tovik
