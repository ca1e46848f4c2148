/*
 * Builds what an outgoing message is made of: its client id and its text, media or file content.
 * The id comes from the current time and a random part, and the thumbnail's file name is derived
 * from it. The content builders share `fileInfo` for the file record and `mimeFromFileName` for
 * the type, so a file's name alone decides its declared type. Apart from the id, which reads the
 * clock and one generator shared by the process, results depend only on the arguments.
 */
#include "app/core/dialogs/outgoing_records.h"

#include "vexo/src/core/clock.h"
#include "vexo/src/core/time_context.h"

#include <QHash>

#include <random>

namespace tovik {
namespace {

// Exclusive upper bound of the random part.
constexpr std::uint32_t kRandomBound = 0xffffff;

std::mt19937& cidRandom() {
    // One generator for the process, seeded once; ids need to be unlikely to repeat, not secret.
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

std::int64_t nowMicros() {
    // A wall clock of 1000 ms and a monotonic reading of 2345 give 1000 * 1000 + 345 = 1000345.
    const auto& clock = vexo::clock();
    // The wall clock counts milliseconds; the monotonic reading adds the microseconds within.
    return clock.now().toMSecsSinceEpoch() * 1000 + clock.monotonic().count() % 1000;
}

} // namespace

// Digits come out lowest first and are therefore prepended: 36 yields 0, then 1, and reads "10";
// 35 is "z". Zero needs its own case because the loop would leave the text empty.
QString toBase36(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    if (value == 0) {
        return QStringLiteral("0");
    }
    QString out;
    while (value > 0) {
        out.prepend(QLatin1Char(kDigits[value % 36]));
        value /= 36;
    }
    return out;
}

QString newClientMessageId() {
    // The distribution includes both ends, hence the - 1 to keep the bound exclusive.
    std::uniform_int_distribution<std::uint32_t> draw(0, kRandomBound - 1);
    // A clock set before 1970 gives a negative count, which would turn into a huge unsigned
    // number; it is raised to 0 instead.
    const auto micros = static_cast<std::uint64_t>(std::max<std::int64_t>(nowMicros(), 0));
    // The time has to come first. Placeholders are ordered by comparing these ids as text, which
    // follows creation time as long as the time parts have equal length; in base 36, present-day
    // microseconds take ten digits.
    return toBase36(micros) + QLatin1Char('-') + toBase36(draw(cidRandom()));
}

proto::Content textContent(const QString& text, const std::vector<proto::TextEntity>& entities) {
    proto::Text body;
    body.setText(text);
    body.setEntities(entities);
    return proto::Content(proto::Content::Fields{.content = proto::ContentContentText{body}});
}

QString mimeFromFileName(const QString& name) {
    static const QHash<QString, QString> kTypes{
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("heic"), QStringLiteral("image/heic")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
        {QStringLiteral("webm"), QStringLiteral("video/webm")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
    };
    const auto fallback = QStringLiteral("application/octet-stream");
    // Only the part after the last dot counts, in any letter case: "a.tar.JPG" is looked up as
    // "jpg". A name without a dot, with nothing after it or with an unlisted ending gets the
    // fallback.
    const auto dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        return fallback;
    }
    return kTypes.value(name.mid(dot + 1).toLower(), fallback);
}

// The name depends on the client id alone, so the same message gives the same name each time.
QString thumbnailFileName(const QString& clientMessageId) {
    return QStringLiteral("thumb_") + clientMessageId + QStringLiteral(".webp");
}

namespace {

// `key` comes before `iv` here, while `mediaContent` and `fileContent` take `iv` first. Both are
// byte arrays, so the compiler does not notice a swap.
proto::FileInfo fileInfo(const QString& fileId, std::int64_t size, const QByteArray& key,
                         const std::optional<QByteArray>& checksum, const QByteArray& iv,
                         const QString& name) {
    proto::FileInfo info;
    info.setFileId(fileId);
    info.setSize(size);
    info.setKey(key);
    // Without a checksum the field stays unset, which is not the same as setting an empty one.
    if (checksum) {
        info.setChecksum(*checksum);
    }
    info.setIv(iv);
    info.setName(name);
    return info;
}

} // namespace

proto::Content mediaContent(const std::optional<proto::Text>& caption, const QString& name,
                            const QByteArray& iv, const QByteArray& key,
                            const OutgoingMediaPreview& preview,
                            const std::optional<QByteArray>& checksum, const QString& fileId,
                            const std::optional<proto::MediaFile>& thumbFile) {
    proto::MediaFile file;
    // An unknown size is recorded as 0.
    file.setFile(fileInfo(fileId, preview.size.value_or(0), key, checksum, iv, name));
    file.setWidth(preview.width);
    file.setHeight(preview.height);
    file.setFileType(mimeFromFileName(name));
    proto::Thumbnail thumbnail;
    // The inline preview below is set with or without a thumbnail file, so a message can carry the
    // preview alone.
    if (thumbFile) {
        thumbnail.setThumbFile(*thumbFile);
    }
    thumbnail.setThumbData(preview.inlinePreview);
    // The presence of a duration makes the content a video; the file name plays no part. A
    // "clip.mp4" without a duration becomes an image whose file type is still video/mp4.
    if (preview.durationMs) {
        proto::Video video;
        video.setFile(file);
        video.setThumbnail(thumbnail);
        if (caption) {
            video.setCaption(*caption);
        }
        video.setDuration(*preview.durationMs);
        return proto::Content(proto::Content::Fields{.content = proto::ContentContentVideo{video}});
    }
    proto::Image image;
    image.setFile(file);
    image.setThumbnail(thumbnail);
    if (caption) {
        image.setCaption(*caption);
    }
    return proto::Content(proto::Content::Fields{.content = proto::ContentContentImage{image}});
}

// Sets no dimensions, thumbnail or duration, so a picture sent this way is a plain file, though
// its type still follows its name.
proto::Content fileContent(const std::optional<proto::Text>& caption, const QString& name,
                           std::int64_t size, const QByteArray& iv, const QByteArray& key,
                           const std::optional<QByteArray>& checksum, const QString& fileId) {
    proto::MediaFile media;
    media.setFile(fileInfo(fileId, size, key, checksum, iv, name));
    media.setFileType(mimeFromFileName(name));
    proto::File file;
    file.setFile(media);
    if (caption) {
        file.setCaption(*caption);
    }
    return proto::Content(proto::Content::Fields{.content = proto::ContentContentFile{file}});
}

proto::MediaFile thumbnailFile(const QByteArray& checksum, const QString& clientMessageId,
                               const QString& fileId, std::int32_t height, const QByteArray& iv,
                               const QByteArray& key, std::int64_t size, std::int32_t width) {
    proto::MediaFile file;
    file.setFile(fileInfo(fileId, size, key, checksum, iv, thumbnailFileName(clientMessageId)));
    file.setWidth(width);
    file.setHeight(height);
    // Matches the fixed ".webp" ending from `thumbnailFileName`; the two have to change together.
    file.setFileType(QStringLiteral("image/webp"));
    return file;
}

} // namespace tovik
