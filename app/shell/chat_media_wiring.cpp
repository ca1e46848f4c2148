#include "app/shell/chat_media_wiring.h"

#include "app/core/files/file_service.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/pages/gallery/gallery_page.h"
#include "app/shell/app.h"
#include "app/widgets/message/assets/asset_actions.h"
#include "app/widgets/message/assets/opener_gallery.h"
#include "app/widgets/toast.h"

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
    std::shared_ptr<AccountSession> _account;
    FileServiceMediaFiles _files;
};

} // namespace

MessageMediaEnvironment appMessageMediaEnvironment(App& app) {
    MessageMediaEnvironment environment;
    std::shared_ptr<AccountSession> account = app.session().accountPtr();
    auto* service = account ? account->services().find<FileService>() : nullptr;
    if (!service) {
        return environment;
    }
    environment.files = std::make_shared<AccountMessageMediaFiles>(account, *service);
    environment.images = installedImageFiles();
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
    // Videos open with the desktop's player until the gallery plays them.
    auto desktop =
        std::make_shared<OpenerGallery>(environment.images, environment.opener, plainToast);
    environment.gallery = std::make_shared<GalleryScreenLauncher>(
        []() -> vexo::XRouter* {
            App* application = appOrNull();
            return application ? &application->router() : nullptr;
        },
        [desktop](const GalleryItem& item) {
            GalleryArgs args;
            args.items.push_back(item);
            desktop->openGallery(nullptr, std::move(args));
        });
    environment.assetActions = std::make_shared<MessageAssetActions>(
        *service, std::make_shared<ChannelFileExportPlatform>(), plainToast);
    return environment;
}

} // namespace tovik
