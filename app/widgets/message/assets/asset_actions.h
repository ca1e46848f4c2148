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
    // Opens the system's privacy settings, where a denied storage access is allowed.
    virtual QCoro::Task<void> openSettings() = 0;
};

// The host's "saveCopy" and "share" (through the file operations of vexo).
class ChannelFileExportPlatform final : public FileExportPlatform {
public:
    // Through the application's messenger; none is the process's default one.
    explicit ChannelFileExportPlatform(vexo::BinaryMessenger* messenger = nullptr)
        : _messenger(messenger) {}

    QCoro::Task<FileSaveStatus> saveCopy(QString path, std::optional<QString> mimeType) override;
    QCoro::Task<void> share(QString path, std::optional<QString> mimeType) override;
    // The photo library's "openSettings", through the same messenger.
    QCoro::Task<void> openSettings() override;

private:
    vexo::BinaryMessenger* _messenger;
};

// Makes a message's file available on this machine and hands it to the desktop: the gallery's
// save and share, and the chat's edit of a sent photo.
class MessageAssetActions final : public AssetActions, public vexo::HasWeak {
public:
    using Toast = std::function<void(const QString& text)>;
    // Asks a question with the title and the confirm and cancel labels; true when confirmed.
    using Ask = std::function<QCoro::Task<bool>(QString title, QString confirm, QString cancel)>;

    // Without `ask`, a denied save is told with a toast.
    MessageAssetActions(FileService& files, std::shared_ptr<FileExportPlatform> platform,
                        Toast toast, Ask ask = {});

    // The local copy of the asset's file, downloading it first at the user's priority; none
    // when it cannot be had.
    QCoro::Task<std::optional<QString>> locateAsset(Asset asset) override;
    QCoro::Task<void> shareAsset(Asset asset);
    // "Couldn't save" without a local copy.
    QCoro::Task<void> saveAsset(Asset asset);
    // "Saved" once saved; nothing when cancelled; "Couldn't save" when the copy failed; when the
    // platform denied the access, the question whether to open the settings where it is given.
    QCoro::Task<void> saveFileCopy(QString path, std::optional<QString> mimeType);

    void save(const Asset& asset) override;
    void share(const Asset& asset) override;

    // Whether the gallery offers save and share for the asset: it must be on the service.
    static bool exportable(const std::optional<Asset>& asset);

private:
    FileService& _files;
    QCoro::Task<void> offerSettings(QString message);

    std::shared_ptr<FileExportPlatform> _platform;
    Toast _toast;
    Ask _ask;
};

} // namespace tovik
