#pragma once

#include "shared/proto/messages/message_content.h"

#include <QByteArray>

#include <functional>
#include <optional>

namespace tovik {

// The media file of a photo, video or document content; none for any other content.
const proto::MediaFile* mediaFileOf(const proto::Content& content);

// The content with its media file changed by `change`; other contents stay as they are.
proto::Content withMediaFile(proto::Content content,
                             const std::function<void(proto::MediaFile&)>& change);

// The file reference of stored content bytes; none when they hold no file or do not decode.
std::optional<proto::FileInfo> firstFileInfo(const QByteArray& bytes);

} // namespace tovik
