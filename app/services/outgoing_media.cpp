#include "app/services/outgoing_media.h"

#include "app/core/platform/private_temp_root.h"
#include "app/services/dropped_files.h"
#include "app/services/outgoing_media_internal.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/time_context.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace tovik {
namespace {

// The thumbnail's PNG only carries its pixels to the WebP encode that follows, so it takes
// zlib's fastest level (Qt maps PNG quality 80 to level 1): a quarter of the default level's
// time for a file about twice as large that never leaves memory.
constexpr int kOutgoingPngQuality = 80;

} // namespace

OutgoingOneAtATime& outgoingEncodes() {
    static OutgoingOneAtATime encodes;
    return encodes;
}

std::int64_t outgoingNowMicros() {
    const auto& clock = vexo::clock();
    return clock.now().toMSecsSinceEpoch() * 1000 + clock.monotonic().count() % 1000;
}

QByteArray outgoingPngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", kOutgoingPngQuality);
    return bytes;
}

bool isProgramTemporaryFile(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (absolute.contains(QLatin1String("/vexo_drops/"))) {
        return true;
    }
    try {
        const QString root = PrivateTempRoot::open().path();
        return absolute.startsWith(root + QLatin1Char('/'));
    } catch (const std::exception&) {
        return false;
    }
}

QString outgoingLastSegment(const QString& path) {
    return QFileInfo(path).fileName();
}

QString stageOutgoingBytes(const QString& directory, const QString& name, const QByteArray& bytes) {
    const QString target =
        directory + QLatin1Char('/') + QString::number(outgoingNowMicros()) + u'_' + name;
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        // The name is the user's: the error says what failed, not where.
        throw std::runtime_error("cannot stage a copy: " + file.errorString().toStdString());
    }
    return target;
}

// ---- what a picked, pasted or dropped item is sent as ----

std::shared_ptr<OutgoingMedia> outgoingFromSource(const PendingSource& source,
                                                  PendingMessageType type, const QString& name) {
    switch (type) {
    case PendingMessageType::image:
        return std::make_shared<OutgoingImageFromFile>(source.path, name, source.isTemporaryCopy);
    case PendingMessageType::video:
        return std::make_shared<OutgoingVideoFromFile>(source.path, name, source.isTemporaryCopy,
                                                       source.bookmark, source.videoEdit);
    default:
        return nullptr;
    }
}

// ---- the files a send is made from ----

void discardSource(const PendingSource& source) {
    if (source.isTemporaryCopy) {
        // A drop goes with the folder it came in, when nothing else is left there.
        DroppedFiles::deleteDropTemp(source.path);
        if (QFileInfo::exists(source.path) && isProgramTemporaryFile(source.path)) {
            QFile::remove(source.path);
        }
    }
    if (source.videoEdit && source.videoEdit->overlay &&
        PrivateTempRoot::isCapturePath(source.videoEdit->overlay->path)) {
        QFile::remove(source.videoEdit->overlay->path);
    }
}

QCoro::Task<void> discardSourceOnceRead(std::shared_ptr<const OutgoingMedia> media) {
    const auto source = media->source();
    if (!source) {
        co_return;
    }
    try {
        auto reading = media->thumbSource();
        co_await std::move(reading);
    } catch (...) {
    }
    discardSource(*source);
}

std::shared_ptr<OutgoingMedia> outgoingFromXMedia(const vexo::XMedia& media,
                                                  std::optional<vexo::VideoEditValues> videoEdit) {
    const QString name = media.name().value_or(QString());
    if (dynamic_cast<const vexo::ImageMedia*>(&media)) {
        return std::make_shared<OutgoingImageFromFile>(media.file(), name, media.isTemporaryCopy());
    }
    if (dynamic_cast<const vexo::VideoMedia*>(&media)) {
        return std::make_shared<OutgoingVideoFromFile>(media.file(), name, media.isTemporaryCopy(),
                                                       media.bookmark(), std::move(videoEdit));
    }
    return nullptr;
}

} // namespace tovik
