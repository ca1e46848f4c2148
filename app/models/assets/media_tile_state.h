#pragma once

#include "app/core/files/file_controller.h"
#include "app/models/asset.h"
#include "app/models/message.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace tovik {

// What the round disc over a photo or video tile shows and does.
enum class MediaDiscState { play, fetching, cloud, uploading };

// `uploading`: the message is still queued and its file has no server id; otherwise by the
// file's status (none without a controller): local plays, fetching shows progress, the rest is
// the cloud that downloads.
MediaDiscState mediaDiscState(bool uploading, const std::optional<FileResourceStatus>& status);

// The fetching ring's fraction: the progress, or 0, raised to the visible sliver.
double fetchingRingFraction(const std::optional<double>& progress);

// The id under which the gallery and hidden media know a tile: the file id, else the upload id.
std::optional<QString> mediaSourceId(const Asset& asset, const std::optional<QString>& uploadId);

// Photos and videos that are on the service open the gallery.
// The id under which the gallery shows a message's file, pages through it and hides its tile:
// the message (its client id, else its service id) together with the file, so one file sent
// twice in a chat gives two pages and hides only the tile that was tapped.
QString galleryPageId(const Message& message, const QString& fileId);

bool mediaOpensGallery(const Asset& asset);

// The id under which the compose page that sent a photo or video hides its new bubble while the
// picture flies into it: the gallery's id of the message with no file yet, as a just-queued
// message has none.
QString sentMediaHideId(const QString& clientMessageId);

// Every id under which a message's photo or video tile is hidden: its gallery page, once the
// file is on the service, and the id its sender's compose page hides it under, which stays the
// same while the upload gives it a file id.
std::vector<QString> mediaHideIds(const Message& message, const Asset& asset);

// Where an inline preview of `picture` pixels is drawn in a box of `target`, by fit mode: the
// part of the picture (pixels) and its size on screen, centred in the box; `blurSigma` is 2 ×
// the enlargement when the picture is enlarged, else none (drawn sharp).
enum class PreviewFit { cover, fill, contain };
struct PreviewPlacement {
    QRectF source;
    QSizeF destination;
    std::optional<double> blurSigma;

    friend bool operator==(const PreviewPlacement&, const PreviewPlacement&) = default;
};
PreviewPlacement placePreview(QSizeF picture, QSizeF target, PreviewFit fit);

} // namespace tovik
