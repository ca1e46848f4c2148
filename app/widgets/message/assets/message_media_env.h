#pragma once

#include "app/core/files/file_controller.h"
#include "app/core/files/upload_types.h"
#include "app/models/message.h"
#include "app/widgets/image_providers.h"
#include "app/widgets/toast.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tovik {

class FileService;
class GalleryLauncher;
class GalleryVideoFiles;
class MessageAssetView;
class MessageSection;

// One hold on the shared state of one file, as a view watches it: every view of the file sees
// the same state and the same downloads. It notifies on each change of the state.
class MediaFile : public vexo::Emitter {
public:
    virtual const FileResourceState& state() const = 0;
    // Fetches the file: no more than `maxBytes` of it (see `downloadBound`).
    virtual void requestDownload(const QByteArray& checksum, const QByteArray& iv,
                                 const QByteArray& key, const QString& fileName,
                                 std::int64_t priority, std::optional<std::int64_t> maxBytes) = 0;
    // Ends this hold on the download it follows (the download stops with its last hold).
    virtual void cancelDownload() = 0;
    // Ends the hold on the file; the last one forgets the shared state. Never cancels.
    virtual void release() = 0;
    // The shared state behind the hold: equal for two holds on one file.
    virtual const void* sharedState() const = 0;
};

// The account's files as the message media see them: a hold on a file's shared state (released
// by the caller) and the progress of an outgoing message's upload.
class MessageMediaFiles {
public:
    virtual ~MessageMediaFiles() = default;
    virtual std::shared_ptr<MediaFile> fileController(const QString& fileId) = 0;
    virtual std::shared_ptr<vexo::ValueEmitter<UploadProgress>>
    watchUpload(const QString& uploadId) = 0;
};

// The account's file service as message media files.
class FileServiceMediaFiles final : public MessageMediaFiles {
public:
    explicit FileServiceMediaFiles(FileService& service) : _service(service) {}
    std::shared_ptr<MediaFile> fileController(const QString& fileId) override;
    std::shared_ptr<vexo::ValueEmitter<UploadProgress>>
    watchUpload(const QString& uploadId) override;

private:
    FileService& _service;
};

// Where local files are handed to the desktop. Both answer false when the desktop did not take
// the file; paths come only from the file service's locations, never from message data.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    virtual QCoro::Task<bool> open(QString path, std::optional<QString> mimeType,
                                   std::optional<QByteArray> bookmark) = 0;
    virtual QCoro::Task<bool> showInFolder(QString path, std::optional<QByteArray> bookmark) = 0;
};

// The host's file actions over the "vexo/file" channel: "open" shows the file in the preview
// window, "showInFolder" reveals it in the file manager.
class ChannelFileOpener final : public FileOpener {
public:
    QCoro::Task<bool> open(QString path, std::optional<QString> mimeType,
                           std::optional<QByteArray> bookmark) override;
    QCoro::Task<bool> showInFolder(QString path, std::optional<QByteArray> bookmark) override;
};

// Saving and sharing a message's file: both fetch it first when it is not here (at the user's
// priority) and report the outcome themselves.
class AssetActions {
public:
    virtual ~AssetActions() = default;
    virtual void save(const Asset& asset) = 0;
    virtual void share(const Asset& asset) = 0;
    // The local copy of the asset's file, fetched first at the user's priority when it is not
    // here; none when it cannot be had.
    virtual QCoro::Task<std::optional<QString>> locateAsset(Asset asset) = 0;
};

// What the chat screen offers the media of its bubbles: the chat's photo and video messages
// for the gallery (oldest first), the built media of a message for the gallery's flight, and the
// chat's actions on a message. Actions may be empty (a user removed from the group gets no
// reply, delete or edit).
class ChatGalleryScope : public vexo::HasWeak {
public:
    virtual ~ChatGalleryScope() = default;
    // The chat's message sections whose message carries a photo or a video, in display order.
    virtual std::vector<std::shared_ptr<MessageSection>> mediaSections() const = 0;
    // The built, shown media of the section's bubble; null when it is not built.
    virtual MessageAssetView* findBubbleForSection(const MessageSection& section) const = 0;

    // The delete of the message menu, with its question; the gallery offers it only for the
    // messages `offersDelete` allows (every message when that is empty).
    std::function<void(const Message&)> onDelete;
    std::function<bool(const Message&)> offersDelete;
    // Starts a reply in the composer; offered for the messages `offersReply` allows.
    std::function<void(const Message&)> onReply;
    std::function<bool(const Message&)> offersReply;
    std::function<void(const Message&)> onEdit;
    std::function<void(const Message&)> onCancelUpload;
};

// Everything the media of a bubble reach outside themselves; each member may be empty, and the
// media then do without (no binding, no toast, no gallery).
struct MessageMediaEnvironment {
    std::shared_ptr<MessageMediaFiles> files;
    // Thumbnails and full pictures are fetched through these.
    std::shared_ptr<ImageFiles> images;
    // The gallery's videos download and play through these; none: they show their picture.
    std::shared_ptr<GalleryVideoFiles> videos;
    std::shared_ptr<FileOpener> opener;
    std::function<void(const QString& text, std::optional<ToastAction> action)> toast;
    // The chat's scope at the moment of a tap; null outside a chat.
    std::function<ChatGalleryScope*()> scope;
    std::shared_ptr<GalleryLauncher> gallery;
    // The gallery's save and share; empty: neither is offered.
    std::shared_ptr<AssetActions> assetActions;
    // Device pixels per logical pixel of the screen the tiles show on.
    double devicePixelRatio = 1;
};

} // namespace tovik
