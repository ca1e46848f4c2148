/*
 * Finds and replaces the media file inside a message content, whichever of the three file-bearing
 * kinds it is. Reading hands out a pointer into the content, while changing works on copies and
 * returns a new content. Stored bytes are decoded first and then go through the same lookup.
 */
#include "app/services/pending_content_files.h"

#include "app/core/records/record_extensions.h"

namespace tovik {

// The pointer leads into `content`, so it is valid only while that content lives and is not
// changed.
const proto::MediaFile* mediaFileOf(const proto::Content& content) {
    if (const auto* image = std::get_if<proto::ContentContentImage>(&content.content())) {
        return &image->image.file();
    }
    if (const auto* video = std::get_if<proto::ContentContentVideo>(&content.content())) {
        return &video->video.file();
    }
    if (const auto* file = std::get_if<proto::ContentContentFile>(&content.content())) {
        return &file->file.file();
    }
    return nullptr;
}

proto::Content withMediaFile(proto::Content content,
                             const std::function<void(proto::MediaFile&)>& change) {
    // Works on a copy of the variant, so the changed file has to be written back at each level:
    // into the media, then into the content.
    auto kind = content.content();
    if (auto* image = std::get_if<proto::ContentContentImage>(&kind)) {
        proto::MediaFile file = image->image.file();
        change(file);
        image->image.setFile(file);
    } else if (auto* video = std::get_if<proto::ContentContentVideo>(&kind)) {
        proto::MediaFile file = video->video.file();
        change(file);
        video->video.setFile(file);
    } else if (auto* document = std::get_if<proto::ContentContentFile>(&kind)) {
        proto::MediaFile file = document->file.file();
        change(file);
        document->file.setFile(file);
    }
    content.setContent(std::move(kind));
    return content;
}

std::optional<proto::FileInfo> firstFileInfo(const QByteArray& bytes) {
    const auto content = proto::contentOf(bytes);
    const proto::MediaFile* media = content ? mediaFileOf(*content) : nullptr;
    if (!media) {
        return std::nullopt;
    }
    // Returned by value, because `media` points into the local `content`, which ends with this
    // call.
    return media->file();
}

} // namespace tovik
