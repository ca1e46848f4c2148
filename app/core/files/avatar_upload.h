#pragma once

#include "shared/proto/messages/common_data.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>

namespace tovik {

class AccountSession;
class FileService;

// An uploaded picture: the file and the size of the decoded image.
struct UploadedImage {
    QByteArray checksum; // MD5 of the WebP bytes
    std::int64_t encodedSize = 0;
    QString fileId;
    int height = 0;
    QByteArray iv;
    QByteArray key;
    int width = 0;
};

// The first frame of `image` (JPEG, PNG, GIF or WebP, recognised by content, within the size
// and memory caps of pictures from disk) encoded as WebP at quality 85 off the UI thread and
// uploaded under `uploadId` as an avatar file. Undecodable bytes and a failed encode throw; the
// picture is uploaded at its own size.
QCoro::Task<UploadedImage> uploadImage(FileService& files, QByteArray image, QString uploadId);

// Waits for the account's connection, uploads `image` under a fresh upload id that starts with
// `uploadIdPrefix` ("avatar:user:7" -> "avatar:user:7:<microseconds>") and answers the avatar
// record the profile and group updates send.
QCoro::Task<proto::Avatar> encodeAndUploadAvatar(QByteArray image, AccountSession& account,
                                                 QString uploadIdPrefix);

} // namespace tovik
