/*
 * Assembles what a chat screen needs to show and open media: files, pictures, videos, the opener,
 * the gallery, toasts and asset actions. The two adapters at the top put the account's FileService
 * behind the interfaces of the message bubbles and the gallery, and hold the account because the
 * service belongs to it. The toast, router and dialog callbacks look the application up when they
 * run, and do nothing or answer no when it has gone.
 */
#include "app/shell/chat_media_wiring.h"

#include "app/core/files/download_job.h"
#include "app/core/files/file_service.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/models/gallery/download_job_fetcher.h"
#include "app/pages/gallery/gallery_page.h"
#include "app/pages/gallery/gallery_video_player.h"
#include "app/shell/app.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/message/assets/asset_actions.h"
#include "app/widgets/toast.h"
#include "vexo/src/navi/x_router.h"
#include "vexo/src/video/x_video_player.h"

namespace tovik {
namespace {

// The file service of one account, kept alive with the account while a chat shows its media.
class AccountMessageMediaFiles final : public MessageMediaFiles {
public:
    AccountMessageMediaFiles(std::shared_ptr<AccountSession> account, FileService& service)
        : _account(std::move(account)), _files(service) {}

    std::shared_ptr<MediaFile> fileController(const QString& fileId) override {
        return _files.fileController(fileId);
    }
    std::shared_ptr<vexo::ValueEmitter<UploadProgress>>
    watchUpload(const QString& uploadId) override {
        return _files.watchUpload(uploadId);
    }

private:
    // Declared before `_files` so that it is destroyed after it: the wrapper holds on to a service
    // that lives in this account.
    std::shared_ptr<AccountSession> _account;
    FileServiceMediaFiles _files;
};

// The gallery's videos: downloads of the account's file service and the host's player over the
// cached copy; the account stays alive while a gallery holds them.
class AccountGalleryVideoFiles final : public GalleryVideoFiles {
public:
    AccountGalleryVideoFiles(std::shared_ptr<AccountSession> account, FileService& service)
        : _account(std::move(account)), _service(service) {}

    // The download is bounded by a limit derived from the declared size, and `full` asks for the
    // whole file as opposed to another stored form of it.
    std::shared_ptr<FileFetcher> download(const GalleryVideoFile& file,
                                          std::int64_t priority) override {
        return std::make_shared<DownloadJobFetcher>(_service.downloadFile(
            file.fileId, file.checksum, file.iv, file.key, file.name, priority,
            db::FileLocationKind::full, downloadBound(file.declaredSize)));
    }

    QCoro::Task<std::optional<QString>> cachedFilePath(QString fileId) override {
        // A copy in the coroutine's own frame. The gallery may drop this object while the lookup
        // is waiting, and `_account` would go with it, leaving the service without its owner.
        const std::shared_ptr<AccountSession> keep = _account;
        co_return co_await _service.cachedFilePath(std::move(fileId));
    }

    // Makes a new controller and player for each call, so two pages on the same path do not share
    // a playback position.
    std::shared_ptr<InnerVideoPlayer> playerFor(const QString& path) override {
        return std::make_shared<XVideoInnerPlayer>(vexo::XVideoPlayerController::file(path));
    }

private:
    std::shared_ptr<AccountSession> _account;
    // A plain reference, valid as long as `_account` above holds the session that owns the
    // service.
    FileService& _service;
};

} // namespace

MessageMediaEnvironment appMessageMediaEnvironment(App& app) {
    MessageMediaEnvironment environment;
    std::shared_ptr<AccountSession> account = app.session().accountPtr();
    // Covers two cases with one null: no account, and an account without a file service. Both
    // return the environment with its members unset, so users of it must test them.
    auto* service = account ? account->services().find<FileService>() : nullptr;
    if (!service) {
        return environment;
    }
    environment.files = std::make_shared<AccountMessageMediaFiles>(account, *service);
    environment.images = installedImageFiles();
    environment.videos = std::make_shared<AccountGalleryVideoFiles>(account, *service);
    environment.opener = std::make_shared<ChannelFileOpener>();
    environment.toast = [](const QString& text, std::optional<ToastAction> action) {
        if (App* application = appOrNull()) {
            application->toast().show(text, std::move(action));
        }
    };
    const auto plainToast = [](const QString& text) {
        if (App* application = appOrNull()) {
            application->toast().show(text);
        }
    };
    environment.gallery = std::make_shared<GalleryScreenLauncher>([]() -> vexo::XRouter* {
        App* application = appOrNull();
        return application ? &application->router() : nullptr;
    });
    environment.assetActions = std::make_shared<MessageAssetActions>(
        *service, std::make_shared<ChannelFileExportPlatform>(app.environment().messenger),
        plainToast, [](QString title, QString confirm, QString cancel) -> QCoro::Task<bool> {
            App* application = appOrNull();
            if (!application) {
                co_return false;
            }
            // The dialog takes cancel, confirm, title, the reverse of this lambda's parameters.
            // All are strings, so a mix-up would compile and show the wrong labels.
            auto dialog = std::make_shared<TovikDialog>(std::move(cancel), std::move(confirm),
                                                        std::move(title));
            vexo::ScreenFuture<bool> asking = application->router().push(std::move(dialog));
            const std::optional<bool> answer = co_await asking;
            // A dialog closed without an answer gives nullopt, which compares unequal to true, so
            // the action goes ahead on an explicit yes alone.
            co_return answer == true;
        });
    return environment;
}

} // namespace tovik
