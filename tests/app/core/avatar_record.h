#pragma once

#include "shared/proto/messages/common_data.h"

#include <QString>

namespace tovik::test {

// An avatar whose low-resolution picture is the stored file `fileId`.
inline proto::Avatar avatarWithFile(const QString& fileId) {
    proto::FileInfo file;
    file.setFileId(fileId);
    proto::MediaFile media;
    media.setFile(file);
    proto::Avatar avatar;
    avatar.setLoRes(media);
    return avatar;
}

} // namespace tovik::test
