/*
 * Connects the message media's file and opener interfaces to the account's file service and to the
 * vexo file channel. Each request for a file's controller returns a new wrapper around the
 * service's controller, which passes calls down to it and its notifications up to the wrapper's
 * own listeners. Upload progress and the desktop actions are forwarded without any state kept
 * here.
 */
#include "app/widgets/message/assets/message_media_env.h"

#include "app/core/files/file_service.h"
#include "vexo/src/files/x_files.h"

namespace tovik {
namespace {

// A hold on the file service's controller of one file.
class ControllerMediaFile final : public MediaFile {
public:
    explicit ControllerMediaFile(std::shared_ptr<FileController> controller)
        : _controller(std::move(controller)) {
        // The callback captures a bare this, so the subscription is registered for disposal and
        // must not outlive the wrapper.
        addDispose(vexo::subscribe(*_controller, [this] { notifyListeners(); }));
    }
    // Runs while _controller is still alive, since members are destroyed only after this body. It
    // doesn't call release(), which stays the caller's duty.
    ~ControllerMediaFile() override { dispose(); }

    const FileResourceState& state() const override { return _controller->state(); }
    void requestDownload(const QByteArray& checksum, const QByteArray& iv, const QByteArray& key,
                         const QString& fileName, std::int64_t priority,
                         std::optional<std::int64_t> maxBytes) override {
        _controller->requestDownload(checksum, iv, key, fileName, priority, maxBytes);
    }
    void cancelDownload() override { _controller->cancelDownload(); }
    // The flag makes a second call on the same wrapper do nothing, so one hold is given back to
    // the shared controller at most once.
    void release() override {
        if (!_released) {
            _released = true;
            _controller->release();
        }
    }
    // The controller's address, not the wrapper's, so two wrappers around one controller compare
    // equal.
    const void* sharedState() const override { return _controller.get(); }

private:
    std::shared_ptr<FileController> _controller;
    bool _released = false;
};

} // namespace

std::shared_ptr<MediaFile> FileServiceMediaFiles::fileController(const QString& fileId) {
    return std::make_shared<ControllerMediaFile>(_service.fileController(fileId));
}

std::shared_ptr<vexo::ValueEmitter<UploadProgress>>
FileServiceMediaFiles::watchUpload(const QString& uploadId) {
    return _service.watchUpload(uploadId);
}

QCoro::Task<bool> ChannelFileOpener::open(QString path, std::optional<QString>,
                                          std::optional<QByteArray> bookmark) {
    // The host types the file itself: the sender's type is not passed on.
    co_return co_await vexo::XFiles::open(std::move(path), std::nullopt, std::move(bookmark));
}

QCoro::Task<bool> ChannelFileOpener::showInFolder(QString path,
                                                  std::optional<QByteArray> bookmark) {
    co_return co_await vexo::XFiles::showInFolder(std::move(path), std::move(bookmark));
}

} // namespace tovik
