/*
 * Decides how a photo or video tile behaves: the state of its disc, the ids that tie it to the
 * gallery and to hidden media, and where its inline preview is drawn. The ids are plain strings
 * that must match exactly wherever they are built, so galleryPageId and sentMediaHideId have to
 * keep the same format.
 */
#include "app/models/assets/media_tile_state.h"

#include "app/models/assets/file_card_face.h"

#include <algorithm>

namespace tovik {

MediaDiscState mediaDiscState(bool uploading, const std::optional<FileResourceStatus>& status) {
    // A running upload outranks whatever the file's status says. A missing status equals neither
    // value tested below and so ends at the cloud.
    if (uploading) {
        return MediaDiscState::uploading;
    }
    if (status == FileResourceStatus::local) {
        return MediaDiscState::play;
    }
    if (status == FileResourceStatus::fetching) {
        return MediaDiscState::fetching;
    }
    return MediaDiscState::cloud;
}

double fetchingRingFraction(const std::optional<double>& progress) {
    return std::max(progress.value_or(0.0), kFileRingSliver);
}

std::optional<QString> mediaSourceId(const Asset& asset, const std::optional<QString>& uploadId) {
    if (!asset.fileId.isEmpty()) {
        return asset.fileId;
    }
    if (uploadId && !uploadId->isEmpty()) {
        return uploadId;
    }
    return std::nullopt;
}

QString galleryPageId(const Message& message, const QString& fileId) {
    QString key;
    // The client id comes first, so a message that has one keeps its key when a service id is
    // added. Client id "c1" with file "f9" gives "c1/f9".
    if (message.clientMessageId && !message.clientMessageId->isEmpty()) {
        key = *message.clientMessageId;
    } else if (message.id) {
        key = QString::number(*message.id);
    }
    return key + QLatin1Char('/') + fileId;
}

QString sentMediaHideId(const QString& clientMessageId) {
    // Must equal what galleryPageId returns for this client id and an empty file id, here "c1/".
    return clientMessageId + QLatin1Char('/');
}

std::vector<QString> mediaHideIds(const Message& message, const Asset& asset) {
    std::vector<QString> ids;
    if (mediaOpensGallery(asset)) {
        ids.push_back(galleryPageId(message, asset.fileId));
    }
    const bool photoOrVideo = asset.type == AssetType::photo || asset.type == AssetType::video;
    // An empty client id is skipped, as it would give the bare "/" to every such message. A sent
    // photo with its file yields "c1/f9" and "c1/"; before the file id arrives, only "c1/".
    if (photoOrVideo && message.clientMessageId && !message.clientMessageId->isEmpty()) {
        ids.push_back(sentMediaHideId(*message.clientMessageId));
    }
    return ids;
}

bool mediaOpensGallery(const Asset& asset) {
    return (asset.type == AssetType::photo || asset.type == AssetType::video) &&
           !asset.fileId.isEmpty();
}

PreviewPlacement placePreview(QSizeF picture, QSizeF target, PreviewFit fit) {
    PreviewPlacement placement;
    // Protects the divisions below from zero sides; the caller gets an empty placement without
    // blur.
    if (picture.isEmpty() || target.isEmpty()) {
        return placement;
    }
    QSizeF source = picture;
    QSizeF destination = target;
    const double pictureAspect = picture.width() / picture.height();
    const double targetAspect = target.width() / target.height();
    switch (fit) {
    case PreviewFit::fill:
        break;
    case PreviewFit::cover:
        // The centred part of the picture with the box's proportions.
        source = pictureAspect > targetAspect
                     ? QSizeF(picture.height() * targetAspect, picture.height())
                     : QSizeF(picture.width(), picture.width() / targetAspect);
        break;
    case PreviewFit::contain:
        destination = pictureAspect > targetAspect
                          ? QSizeF(target.width(), target.width() / pictureAspect)
                          : QSizeF(target.height() * pictureAspect, target.height());
        break;
    }
    placement.source = QRectF(
        QPointF((picture.width() - source.width()) / 2, (picture.height() - source.height()) / 2),
        source);
    placement.destination = destination;
    // For cover and contain both ratios agree; for fill they can differ and the stronger stretch
    // counts. A 40 × 20 picture in a 100 × 100 box is enlarged 2.5 times by contain, giving a blur
    // of 5, and 5 times by fill, giving 10.
    const double scale =
        std::max(destination.width() / source.width(), destination.height() / source.height());
    if (scale > 1) {
        placement.blurSigma = 2 * scale;
    }
    return placement;
}

} // namespace tovik
