/*
 * Derives what a file card shows from the asset, its download state and its upload progress.
 * fileCardFace reduces the two transfers to a few flags, picks icon, ring and link from them, and
 * has one helper per direction word the description. The face is a plain value; its link label and
 * second line are put together later, from the stored link and description. The upload fraction
 * feeds both the card's ring and its percentage, and the media disc builds on it too.
 */
#include "app/models/assets/file_card_face.h"

#include "app/l10n/app_localizations.h"
#include "app/models/assets/asset_metrics.h"

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

QString fileCardDownloadLine(const FileResourceState& state, const Asset& asset) {
    // formatFileSize gives an empty text for 0, which would leave the line starting with " / ", so
    // the zero is spelled out.
    const QString received =
        state.received > 0 ? formatFileSize(state.received) : QStringLiteral("0 B");
    // The transfer's own total takes precedence over the size the message declares. With 512 bytes
    // received of 2048 the line reads "512 B / 2 KB"; without a positive total only the received
    // part shows.
    const std::optional<std::int64_t> total = state.total ? state.total : asset.size;
    if (total && *total > 0) {
        return received + QStringLiteral(" / ") + formatFileSize(*total);
    }
    return received;
}

QString fileCardUploadLine(const UploadProgress& upload, const QString& sizeText,
                           const AppLocalizations& texts) {
    if (upload.phase == UploadPhase::needsUploadFiles) {
        return texts.fileUploadPending();
    }
    const bool preparing = upload.phase == UploadPhase::preparing;
    const QString prefix = preparing ? texts.fileUploadPreparing() + u' ' : QString();
    std::optional<int> percent;
    // Without a total, fileCardUploadFraction returns the sliver, which would read as "3%" here,
    // so the percentage is left out instead. With 1 of 3 bytes done it is 33.
    if (upload.total >= 1) {
        percent = static_cast<int>(std::lround(fileCardUploadFraction(upload) * 100));
    }
    const QString bullet = QStringLiteral(" \u2022 ");
    if (percent && !sizeText.isEmpty()) {
        return prefix + QString::number(*percent) + u'%' + bullet + sizeText;
    }
    if (percent) {
        return prefix + QString::number(*percent) + u'%';
    }
    if (preparing) {
        return sizeText.isEmpty() ? texts.fileUploadPreparing()
                                  : texts.fileUploadPreparing() + bullet + sizeText;
    }
    return sizeText;
}

} // namespace

double fileCardUploadFraction(const UploadProgress& upload) {
    // Keeps the division below from dividing by zero.
    if (upload.total == 0) {
        return kFileRingSliver;
    }
    // The casts keep the quotient fractional, and the clamp holds the ring at full if more bytes
    // are counted than the total.
    return std::clamp(static_cast<double>(upload.done) / static_cast<double>(upload.total), 0.0,
                      1.0);
}

double uploadDiscFraction(const UploadProgress& upload) {
    // At 0 of 100 bytes the card's ring gets 0, while the disc gets 0.027.
    return std::max(fileCardUploadFraction(upload), kFileRingSliver);
}

QString fileCardName(const Asset& asset, const AppLocalizations& texts) {
    return asset.name && !asset.name->isEmpty() ? *asset.name : texts.fileUntitled();
}

FileCardFace fileCardFace(const Asset& asset, const std::optional<FileResourceState>& download,
                          const std::optional<UploadProgress>& upload,
                          const AppLocalizations& texts) {
    const bool downloading = download && download->status == FileResourceStatus::fetching;
    const bool cached = download && download->status == FileResourceStatus::local;
    const bool uploading = upload && upload->phase != UploadPhase::done;
    const bool hasId = !asset.fileId.isEmpty();

    FileCardFace face;
    face.name = fileCardName(asset, texts);
    face.busy = downloading || uploading;
    // The download icon needs a file id to fetch by; an idle asset without one falls back to the
    // document icon, as does a file that is already local.
    const bool showDownloadIcon = hasId && !downloading && !cached && !uploading;
    face.icon = face.busy          ? FileCardIcon::close
                : showDownloadIcon ? FileCardIcon::download
                                   : FileCardIcon::document;
    // An upload takes the ring when both transfers are active, whereas the description further
    // down looks at the download first.
    if (uploading) {
        face.ringFraction = fileCardUploadFraction(*upload);
    } else if (downloading) {
        face.ringFraction = download->progress();
    }

    const QString sizeText = formatFileSize(asset.size);
    if (downloading) {
        face.description = fileCardDownloadLine(*download, asset);
    } else if (uploading) {
        face.description = fileCardUploadLine(*upload, sizeText, texts);
    }
    // Idle cards have set no description above, so this is where they get their size. It stays
    // empty when the asset declares none.
    if (face.description.isEmpty()) {
        face.description = sizeText;
    }
    if (!downloading && !uploading) {
        face.link = cached ? FileCardLink::showInFolder : FileCardLink::download;
    }
    return face;
}

QString FileCardFace::linkLabel(const AppLocalizations& texts) const {
    switch (link) {
    case FileCardLink::download:
        return texts.fileDownloadLink();
    case FileCardLink::showInFolder:
        return texts.fileShowInFolderLink();
    case FileCardLink::none:
        break;
    }
    return {};
}

QString FileCardFace::secondLine(const AppLocalizations& texts) const {
    const QString label = linkLabel(texts);
    // With one part missing, joining the two yields just the other, without a dangling separator.
    if (description.isEmpty() || label.isEmpty()) {
        return description + label;
    }
    return description + QStringLiteral(" - ") + label;
}

} // namespace tovik
