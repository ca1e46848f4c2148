/*
 * Turns picture bytes into an uploaded WebP file and then into an avatar record. Decoding and
 * encoding run on a worker, while the upload goes through the file service after the result is
 * back. The outer step waits for the connection first and makes the upload id; the inner one
 * combines the upload's file id, key and checksum with the encoded size and the dimensions of the
 * decoded frame.
 */
#include "app/core/files/avatar_upload.h"

#include "app/core/files/file_service.h"
#include "app/core/session/account_session.h"
#include "app/core/session/session_auth.h"
#include "shared/proto/messages/file_service.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/crypto/worker.h"
#include "vexo/src/webp/webp_encoder.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <stdexcept>

namespace tovik {
namespace {

constexpr int kAvatarMaxSide = 16384;
constexpr int kAvatarAllocationMb = 256;
constexpr double kAvatarQuality = 85;

struct EncodedAvatar {
    QByteArray webp;
    int width = 0;
    int height = 0;
};

EncodedAvatar encodeAvatar(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(kAvatarAllocationMb);
    // Applies the orientation stored in the picture, which can swap the sides, so the reported
    // dimensions come from the decoded frame and not from the size read below.
    reader.setAutoTransform(true);
    static const QList<QByteArray> kAvatarFormats = {"jpeg", "png", "gif", "webp"};
    // The size is asked for before decoding, so an oversized picture is refused without producing
    // its pixels. A side of 16384 passes and 16385 throws, as does a format that reports no size.
    const QSize size = reader.size();
    if (!kAvatarFormats.contains(reader.format()) || !size.isValid() ||
        size.width() > kAvatarMaxSide || size.height() > kAvatarMaxSide) {
        throw std::runtime_error("the avatar is not a picture that can be read");
    }
    // Converting a null image gives a null image, so the one check below covers a failed decode
    // too.
    const QImage frame = reader.read().convertToFormat(QImage::Format_RGBA8888);
    if (frame.isNull()) {
        throw std::runtime_error("the avatar does not decode: " +
                                 reader.errorString().toStdString());
    }
    // Straight alpha, as the encoder expects: semi-transparent edges keep their colour.
    const QByteArray rgba(reinterpret_cast<const char*>(frame.constBits()), frame.sizeInBytes());
    // Four bytes a pixel leave no padding between rows, so a 3-pixel row is exactly 12 bytes and
    // width and height are enough to describe the buffer.
    const auto webp = vexo::encodeWebP(
        vexo::WebPEncodeInput{rgba, frame.width(), frame.height(), kAvatarQuality});
    if (!webp) {
        throw std::runtime_error("WebP encoding failed");
    }
    return {*webp, frame.width(), frame.height()};
}

} // namespace

QCoro::Task<UploadedImage> uploadImage(FileService& files, QByteArray image, QString uploadId) {
    const auto service = vexo::weak(&files);
    // The bytes move into the task, so the worker needs nothing from this coroutine or the file
    // service.
    auto encoding = vexo::onWorker([bytes = std::move(image)] { return encodeAvatar(bytes); });
    const EncodedAvatar encoded = co_await std::move(encoding);
    // The reference may dangle after the wait, so the weak handle is checked before it is used
    // again.
    if (!service) {
        throw std::runtime_error("the account's file service has gone");
    }
    auto uploading = files.uploadBytes(encoded.webp, proto::FileType::avatar,
                                       QStringLiteral("avatar.webp"), std::move(uploadId));
    const UploadBytesResult uploaded = co_await std::move(uploading);
    co_return UploadedImage{uploaded.checksum, encoded.webp.size(), uploaded.fileId, encoded.height,
                            uploaded.iv,       uploaded.key,        encoded.width};
}

QCoro::Task<proto::Avatar> encodeAndUploadAvatar(QByteArray image, AccountSession& account,
                                                 QString uploadIdPrefix) {
    auto connecting = account.auth().ensureConnected();
    co_await std::move(connecting);
    // Wall-clock milliseconds times 1000, with the last three digits of the monotonic count added:
    // 5 ms and a count of 1234 give 5234.
    const auto& clock = vexo::clock();
    const std::int64_t micros =
        clock.now().toMSecsSinceEpoch() * 1000 + clock.monotonic().count() % 1000;
    QString uploadId = uploadIdPrefix + u':' + QString::number(micros);
    auto uploading =
        uploadImage(account.services().get<FileService>(), std::move(image), std::move(uploadId));
    const UploadedImage uploaded = co_await std::move(uploading);

    proto::FileInfo file;
    file.setFileId(uploaded.fileId);
    file.setSize(uploaded.encodedSize);
    file.setKey(uploaded.key);
    file.setChecksum(uploaded.checksum);
    file.setIv(uploaded.iv);
    file.setName(QStringLiteral("avatar.webp"));
    proto::MediaFile media;
    media.setFile(file);
    media.setWidth(uploaded.width);
    media.setHeight(uploaded.height);
    media.setFileType(QStringLiteral("image/webp"));
    // One uploaded file serves as both resolutions.
    proto::Avatar avatar;
    avatar.setLoRes(media);
    avatar.setHiRes(media);
    co_return avatar;
}

} // namespace tovik
