#pragma once

// Message media whose files stay as they are set: for tests and pictures that show one moment
// of a download or an upload.

#include "app/widgets/image_providers.h"
#include "app/widgets/message/assets/message_media_env.h"

#include <QBuffer>
#include <QImage>

#include <map>
#include <memory>
#include <optional>

namespace tovik::test {

class StillMediaFile final : public MediaFile {
public:
    explicit StillMediaFile(FileResourceState state = {}) : _state(std::move(state)) {}
    const FileResourceState& state() const override { return _state; }
    void requestDownload(const QByteArray&, const QByteArray&, const QByteArray&, const QString&,
                         std::int64_t, std::optional<std::int64_t>) override {}
    void cancelDownload() override {}
    void release() override {}
    const void* sharedState() const override { return this; }

private:
    FileResourceState _state;
};

// Each file shows its state in `states`; each upload its progress in `uploads`, any other
// upload `otherUploads`.
class StillMediaFiles final : public MessageMediaFiles {
public:
    std::map<QString, FileResourceState> states;
    std::map<QString, UploadProgress> uploads;
    UploadProgress otherUploads{};

    std::shared_ptr<MediaFile> fileController(const QString& fileId) override {
        return std::make_shared<StillMediaFile>(states[fileId]);
    }
    std::shared_ptr<vexo::ValueEmitter<UploadProgress>>
    watchUpload(const QString& uploadId) override {
        const auto found = uploads.find(uploadId);
        return std::make_shared<vexo::ValueEmitter<UploadProgress>>(
            found == uploads.end() ? otherUploads : found->second);
    }
};

// Every picture asked for is the one file at `path`.
class OnePictureFiles final : public ImageFiles {
public:
    explicit OnePictureFiles(QString path) : _path(std::move(path)) {}
    QCoro::Task<QString> ensureFile(ImageFileRef, std::int64_t, ImageFileKind) override {
        // QCoro moves from an lvalue handed to co_return: return a copy so the path stays.
        co_return QString(_path);
    }
    void invalidateLocation(const QString&) override {}

private:
    QString _path;
};

inline QByteArray stillPngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace tovik::test
