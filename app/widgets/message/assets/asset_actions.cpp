/*
 * Turns an asset into a local path and passes that path to the platform object, which saves or
 * shares it. save and share start detached coroutines; both go through locateAsset, which uses a
 * location the file service already knows or downloads the file. Saving continues into
 * saveFileCopy, whose status decides between a toast and offerSettings. The actions may be
 * destroyed during a wait, so coroutines that use members afterwards take a weak handle beforehand
 * and test it on resuming.
 */
#include "app/widgets/message/assets/asset_actions.h"

#include "app/core/files/download_job.h"
#include "app/core/files/file_service.h"
#include "app/l10n/current_l10n.h"
#include "vexo/src/channels/channel_errors.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/files/x_files.h"
#include "vexo/src/gallery/x_gallery.h"

#include <QDebug>

namespace tovik {
namespace {

constexpr std::int64_t kAssetActionPriority = 200;

} // namespace

QCoro::Task<FileSaveStatus> ChannelFileExportPlatform::saveCopy(QString path,
                                                                std::optional<QString> mimeType) {
    co_return co_await vexo::XFiles::saveCopy(std::move(path), std::move(mimeType), _messenger);
}

QCoro::Task<void> ChannelFileExportPlatform::share(QString path, std::optional<QString> mimeType) {
    co_await vexo::XFiles::share(std::move(path), std::nullopt, std::move(mimeType), std::nullopt,
                                 _messenger);
}

QCoro::Task<void> ChannelFileExportPlatform::openSettings() {
    if (!_messenger) {
        co_await vexo::XGallery::openSettings();
        co_return;
    }
    // The settings through the same host as the copies.
    vexo::MethodChannelGalleryBackend gallery(_messenger);
    // Awaited here, not handed back as a task, because the backend lives in this coroutine's frame
    // and has to last until the call ends.
    co_await gallery.openSettings();
}

MessageAssetActions::MessageAssetActions(FileService& files,
                                         std::shared_ptr<FileExportPlatform> platform, Toast toast,
                                         Ask ask)
    : _files(files)
    , _platform(std::move(platform))
    , _toast(std::move(toast))
    , _ask(std::move(ask)) {}

bool MessageAssetActions::exportable(const std::optional<Asset>& asset) {
    return asset && !asset->fileId.isEmpty();
}

QCoro::Task<std::optional<QString>> MessageAssetActions::locateAsset(Asset asset) {
    if (const auto known = _files.fileLocation(asset.fileId)) {
        co_return known->path;
    }
    // A failed download becomes an empty result, so callers see no reason for it; the log line
    // keeps the text. Exceptions not derived from std::exception still reach the caller.
    try {
        const db::FileLocation location = co_await _files.ensureFile(
            asset.fileId, asset.checksum, asset.iv, asset.key, assetFilename(asset),
            kAssetActionPriority, db::FileLocationKind::full,
            downloadBound(asset.size.value_or(0)));
        co_return location.path;
    } catch (const std::exception& error) {
        qDebug().noquote() << "[asset] fetch failed: " + QString::fromUtf8(error.what());
    }
    co_return std::nullopt;
}

QCoro::Task<void> MessageAssetActions::shareAsset(Asset asset) {
    const auto self = vexo::weak(this);
    const std::optional<QString> path = co_await locateAsset(asset);
    // A missing path ends the share without a message, whereas saveAsset shows a toast for it.
    if (!self || !path) {
        co_return;
    }
    co_await _platform->share(*path, asset.mimeType);
}

QCoro::Task<void> MessageAssetActions::saveAsset(Asset asset) {
    const auto self = vexo::weak(this);
    const std::optional<QString> path = co_await locateAsset(asset);
    // Tested before the path, since reporting a missing path already needs the _toast member.
    if (!self) {
        co_return;
    }
    if (!path) {
        _toast(l10n().assetCouldntSave());
        co_return;
    }
    co_await saveFileCopy(*path, asset.mimeType);
}

QCoro::Task<void> MessageAssetActions::saveFileCopy(QString path, std::optional<QString> mimeType) {
    const auto self = vexo::weak(this);
    FileSaveStatus status = FileSaveStatus::cancelled;
    try {
        status = co_await _platform->saveCopy(path, mimeType);
    } catch (const vexo::PlatformException& error) {
        qDebug().noquote() << "[asset] saveCopy failed: " + QString::fromUtf8(error.what());
        // The log line above uses no member and is written even when the actions are gone; the
        // toast needs them alive.
        if (self) {
            _toast(l10n().assetCouldntSave());
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    // A cancelled save matches neither branch and ends quietly.
    if (status == FileSaveStatus::saved) {
        _toast(l10n().assetSaved());
    } else if (status == FileSaveStatus::denied) {
        co_await offerSettings(l10n().assetAllowStorageAccess());
    }
}

QCoro::Task<void> MessageAssetActions::offerSettings(QString message) {
    if (!_ask) {
        _toast(message);
        co_return;
    }
    const auto self = vexo::weak(this);
    // The platform stays while the question is open, whatever becomes of these actions.
    const std::shared_ptr<FileExportPlatform> platform = _platform;
    const bool open = co_await _ask(message, l10n().openSettings(), l10n().cancelAction());
    // A confirmed question still opens nothing once the actions are gone.
    if (open && self) {
        co_await platform->openSettings();
    }
}

void MessageAssetActions::save(const Asset& asset) {
    // saveAsset takes the asset by value, so the detached coroutine works on its own copy and the
    // caller's reference may end right after this call.
    vexo::detach(saveAsset(asset));
}

void MessageAssetActions::share(const Asset& asset) {
    vexo::detach(shareAsset(asset));
}

} // namespace tovik
