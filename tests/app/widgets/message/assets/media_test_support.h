#pragma once

// Message media against the simulator's file host: a reading account's file service, the media
// environment over it, an opener that records what the desktop would be handed, and the toasts.

#include "app/core/crypto/crypto_helpers.h"
#include "app/core/db/file_records.h"
#include "app/core/files/file_service.h"
#include "app/widgets/message/assets/message_asset_view.h"
#include "app/widgets/message/message_bubble.h"
#include "shared/proto/messages/file_service.h"
#include "tests/app/core/files/file_test_env.h"
#include "tests/app/widgets/message/message_samples.h"
#include "tests/support/run_task.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace tovik::test {

inline const QByteArray kMediaKey(32, '\x05');
inline const QByteArray kMediaIv(16, '\x0b');

// What would have been handed to the desktop.
class RecordingFileOpener final : public FileOpener {
public:
    QStringList opened;
    QStringList revealed;
    bool answer = true;

    QCoro::Task<bool> open(QString path, std::optional<QString>,
                           std::optional<QByteArray>) override {
        opened.push_back(path);
        co_return answer;
    }
    QCoro::Task<bool> showInFolder(QString path, std::optional<QByteArray>) override {
        revealed.push_back(path);
        co_return answer;
    }
};

// Pictures fetched through the reading account's file service.
class ServiceImageFiles final : public ImageFiles {
public:
    explicit ServiceImageFiles(FileService& service) : _service(service) {}
    QCoro::Task<QString> ensureFile(ImageFileRef file, std::int64_t priority,
                                    ImageFileKind kind) override {
        const db::FileLocation location = co_await _service.ensureFile(
            file.fileId, file.checksum, file.iv, file.key, file.name, priority,
            kind == ImageFileKind::thumb ? db::FileLocationKind::thumb
                                         : db::FileLocationKind::full);
        co_return location.path;
    }
    void invalidateLocation(const QString& fileId) override { _service.invalidateLocation(fileId); }

private:
    FileService& _service;
};

struct ShownToast {
    QString text;
    bool hasAction = false;
};

class MediaFilesFixture {
public:
    MediaFilesFixture() : env(FileTestOptions{.uploadPartSize = 1024 * 1024}) {
        reader = env.otherAccount();
        files = std::make_shared<FileServiceMediaFiles>(*reader);
        images = std::make_shared<ServiceImageFiles>(*reader);
    }

    // Uploads `plain` as the sending account and describes it as a received asset.
    Asset upload(AssetType type, const QString& name, const QByteArray& plain) {
        const QString id = name + QString::number(++_uploads);
        runTask(env.files().persistUploadRow({.uploadId = id,
                                              .source = env.userFile(id, plain),
                                              .fileType = type == AssetType::photo
                                                              ? proto::FileType::image
                                                              : proto::FileType::document,
                                              .name = name,
                                              .key = kMediaKey,
                                              .iv = kMediaIv}));
        Asset asset;
        asset.type = type;
        asset.fileId = runTask(env.files().retryUpload(id)).fileId;
        asset.name = name;
        asset.size = plain.size();
        asset.key = kMediaKey;
        asset.iv = kMediaIv;
        asset.checksum = crypto::md5(plain);
        return asset;
    }

    MessageMediaEnvironment environment() {
        MessageMediaEnvironment environment;
        environment.files = files;
        environment.images = images;
        environment.opener = opener;
        environment.toast = [this](const QString& text, std::optional<ToastAction> action) {
            toasts.push_back({text, action.has_value()});
        };
        return environment;
    }

    static Message receivedMessage(const Asset& asset) {
        Message message = sampleMessage(kSamplePeerUid, QString());
        message.content.asset = asset;
        return message;
    }

    // A bubble showing the asset's media, laid out and painted once.
    std::unique_ptr<MessageBubbleView> bubbleFor(const Message& message) {
        auto media = std::make_unique<MessageAssetView>(message, environment());
        auto bubble = std::make_unique<MessageBubble>(
            message, MessageBubble::Options{.ownUid = kSampleOwnUid, .mediaMaxWidth = 500},
            MessageBubble::Actions{}, std::move(media));
        auto view = std::make_unique<MessageBubbleView>(std::move(bubble));
        view->resize(520, view->heightForWidth(520));
        view->grab();
        return view;
    }

    static MessageAssetView& assetView(MessageBubbleView& view) {
        return *static_cast<MessageAssetView*>(view.bubble().media());
    }

    // The middle of a file card's round icon, in the widget: a tap on the card, not its link.
    static QPointF fileIcon(MessageBubbleView& view) {
        const QRectF media = *view.bubble().layout().asset;
        return QPointF(media.left() + FileCard::kIconSize / 2, media.center().y()) +
               view.bubbleRect().topLeft();
    }

    // The middle of a file card's link, in the widget (as last painted).
    static QPointF fileLink(MessageBubbleView& view) {
        view.grab();
        const QRectF media = *view.bubble().layout().asset;
        return media.topLeft() + assetView(view).fileCard()->linkRect().center() +
               view.bubbleRect().topLeft();
    }

    // The centre of the media in the widget.
    static QPointF mediaCentre(MessageBubbleView& view) {
        return view.bubble().layout().asset->center() + view.bubbleRect().topLeft();
    }

    FileTestEnv env;
    std::unique_ptr<FileService> reader;
    std::shared_ptr<FileServiceMediaFiles> files;
    std::shared_ptr<ServiceImageFiles> images;
    std::shared_ptr<RecordingFileOpener> opener = std::make_shared<RecordingFileOpener>();
    std::vector<ShownToast> toasts;

private:
    int _uploads = 0;
};

} // namespace tovik::test
