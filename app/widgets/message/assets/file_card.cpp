/*
 * Paints a file's card and turns taps on it into downloads, cancellations, opening or revealing.
 * face() derives what to show from the file controller and the upload emitter, whose notifications
 * ask for a repaint through _onChange. paint records the link's rectangle, which tap later uses to
 * tell the link from the rest of the card. start marks a download as this card's own with
 * _awaitingDownload; when onStateChanged sees it arrive, _pendingAction decides between opening
 * and revealing, and a failure becomes a toast with a retry.
 */
#include "app/widgets/message/assets/file_card.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/core/files/download_job.h"
#include "app/core/files/file_errors.h"
#include "app/l10n/current_l10n.h"
#include "app/models/assets/asset_metrics.h"
#include "app/models/assets/received_file_typing.h"
#include "app/widgets/progress_ring.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/log.h"
#include "vexo/src/core/time_context.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <typeinfo>

namespace tovik {
namespace {

constexpr double kFileCardGlyph = 20;
constexpr double kFileCardRingStroke = 2;
constexpr std::int64_t kFileCardDownloadPriority = 200;

const vexo::Logger& fileCardLog() {
    static const vexo::Logger logger = vexo::Log::tag(QStringLiteral("files"));
    return logger;
}

double fileCardTextWidth(const QString& text, const QFont& font) {
    return text.isEmpty() ? 0 : QFontMetricsF(font).horizontalAdvance(text);
}

QString fileCardErrorType(const std::exception_ptr& error) {
    // Rethrowing a null exception_ptr is undefined behaviour, so null is answered before the try.
    if (!error) {
        return QStringLiteral("null");
    }
    try {
        std::rethrow_exception(error);
    } catch (const FileFailure& failure) {
        return toString(failure.code());
    } catch (const std::exception& other) {
        return QString::fromLatin1(typeid(other).name());
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

bool fileCardErrorIsGone(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const FileNoLongerAvailable&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

FileCard::FileCard(Asset asset, std::optional<QString> uploadId, std::function<void()> onCancel,
                   MessageMediaEnvironment environment, std::function<void()> onChange)
    : _asset(std::move(asset))
    , _uploadId(std::move(uploadId))
    , _onCancel(std::move(onCancel))
    , _environment(std::move(environment))
    , _onChange(std::move(onChange)) {
    // Both bindings read the asset, the upload id and the environment, so they run after the
    // initialisers.
    bindFile();
    bindUpload();
}

FileCard::~FileCard() {
    // The subscribed callbacks hold a bare this, so both subscriptions have to end before the
    // members are destroyed.
    if (_uploadSub) {
        _uploadSub();
    }
    unbindFile();
}

QSizeF FileCard::measure(const Asset& asset, double maxWidth, const AppLocalizations& texts) {
    // The name as the card measures it is "File" in every language.
    const QString name =
        asset.name && !asset.name->isEmpty() ? *asset.name : QStringLiteral("File");
    const QString sizeText = formatFileSize(asset.size);
    const QFont nameFont = designText().bodyStrong.font();
    const QFont lineFont = designText().footnote.font();
    // The wider link counts whichever one is showing, so the card keeps its width when the link
    // changes. With a size part 50 wide and links of 60 and 95, the line counts as 145.
    const double links = std::max(fileCardTextWidth(texts.fileShowInFolderLink(), lineFont),
                                  fileCardTextWidth(texts.fileDownloadLink(), lineFont));
    const double line =
        (sizeText.isEmpty() ? 0 : fileCardTextWidth(sizeText + QStringLiteral(" - "), lineFont)) +
        links;
    return {fileCardWidth(fileCardTextWidth(name, nameFont), line, maxWidth), kFileCardHeight};
}

void FileCard::setAsset(Asset asset, std::optional<QString> uploadId,
                        std::function<void()> onCancel) {
    // Both comparisons have to come before the moves below, which overwrite the old ids.
    const bool rebind = asset.fileId != _asset.fileId;
    const bool newUpload = uploadId != _uploadId;
    _asset = std::move(asset);
    _uploadId = std::move(uploadId);
    _onCancel = std::move(onCancel);
    // With the same file id the controller and its subscription stay, so a running download is
    // still followed.
    if (rebind) {
        unbindFile();
        bindFile();
    }
    // An id that disappears also counts as a change; bindUpload then just drops the old
    // subscription.
    if (newUpload) {
        bindUpload();
    }
    _onChange();
}

void FileCard::bindFile() {
    if (_asset.fileId.isEmpty() || !_environment.files) {
        return;
    }
    _file = _environment.files->fileController(_asset.fileId);
    // The current status and error are recorded before subscribing, so a file that is already
    // local or failed at binding does not look like a fresh transition in onStateChanged.
    _lastStatus = _file->state().status;
    _lastError = _file->state().error;
    _fileSub = vexo::subscribe(*_file, [this] { onStateChanged(); });
}

void FileCard::unbindFile() {
    // Unsubscribing first keeps any notification caused by the release away from the card.
    // Clearing both members makes a second call harmless.
    if (_fileSub) {
        _fileSub();
        _fileSub = {};
    }
    if (_file) {
        _file->release();
        _file.reset();
    }
}

void FileCard::bindUpload() {
    // Drops the previous upload itself, so it can be called again directly, unlike bindFile, which
    // relies on unbindFile having run.
    if (_uploadSub) {
        _uploadSub();
        _uploadSub = {};
    }
    _upload.reset();
    if (_uploadId && _environment.files) {
        _upload = _environment.files->watchUpload(*_uploadId);
        _uploadSub = vexo::subscribe(*_upload, [this] { _onChange(); });
    }
}

FileCardFace FileCard::face() const {
    std::optional<FileResourceState> download;
    if (_file) {
        download = _file->state();
    }
    std::optional<UploadProgress> upload;
    if (_upload) {
        upload = _upload->value();
    }
    return fileCardFace(_asset, download, upload, l10n());
}

void FileCard::followSpinner(bool spinning) {
    if (!spinning) {
        // Dropping the handle ends the frame callbacks.
        _spinnerFrames.reset();
        return;
    }
    // Each frame asks for a repaint and paint calls back here, so an existing handle is kept;
    // otherwise every frame would add another callback.
    if (!_spinnerFrames) {
        _spinnerFrames = vexo::frameTicker().everyFrame([this](std::chrono::microseconds elapsed) {
            _spinnerTime = elapsed;
            _onChange();
        });
    }
}

void FileCard::paint(QPainter& painter, const QRectF& rect, const BubbleForeground& foreground) {
    const FileCardFace shown = face();
    const AppLocalizations& texts = l10n();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF icon(rect.left(), rect.center().y() - kIconSize / 2, kIconSize, kIconSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(foreground.tint);
    painter.drawEllipse(icon);
    const IconGlyph glyph = shown.icon == FileCardIcon::close      ? DesignIcons::close
                            : shown.icon == FileCardIcon::download ? DesignIcons::download
                                                                   : DesignIcons::file;
    const QRectF glyphBox(icon.center() - QPointF(kFileCardGlyph / 2, kFileCardGlyph / 2),
                          QSizeF(kFileCardGlyph, kFileCardGlyph));
    icons().paint(painter, glyph, glyphBox, foreground.icon);
    // Called on every paint, busy or not, so the animation also stops once the transfer ends or
    // its fraction becomes known.
    followSpinner(shown.busy && !shown.ringFraction);
    if (shown.busy) {
        // A pen is centred on its path, so the ring is inset by half its stroke: 1 on each side,
        // giving a 42 path whose outer edge meets the 44 circle.
        const QRectF ring = icon.adjusted(kFileCardRingStroke / 2, kFileCardRingStroke / 2,
                                          -kFileCardRingStroke / 2, -kFileCardRingStroke / 2);
        if (shown.ringFraction) {
            // Without this the ellipse would be filled with the tint brush still set from the
            // icon's circle.
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(withAlpha(foreground.icon, 0.25), kFileCardRingStroke));
            painter.drawEllipse(ring);
            painter.setPen(QPen(foreground.icon, kFileCardRingStroke, Qt::SolidLine, Qt::FlatCap));
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
            // The arc starts at the top (1440) and a negative span runs clockwise: a fraction of
            // 0.25 gives -1440, a quarter ending at three o'clock.
            painter.drawArc(ring, 90 * 16, -static_cast<int>(*shown.ringFraction * 360 * 16));
        } else {
            paintProgressRing(painter, ring, foreground.icon, kFileCardRingStroke, _spinnerTime);
        }
    }

    const double textLeft = icon.right() + kIconGap;
    // A card narrower than the 52 taken by icon and gap gets a width of 0 instead of a negative
    // one.
    const double textWidth = std::max(0.0, rect.right() - textLeft);
    const QFont nameFont = designText().bodyStrong.font();
    const QFont lineFont = designText().footnote.font();
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF lineMetrics(lineFont);
    const QString name = truncateMiddle(shown.name, textWidth, [&](const QString& text) {
        return nameMetrics.horizontalAdvance(text);
    });
    const QString link = shown.linkLabel(texts);
    const bool secondLine = !shown.description.isEmpty() || !link.isEmpty();
    // Negative, so the second line sits 1 closer to the name. Line heights of 20 and 16 make a
    // block of 35, which starts 4.5 below the top of a 44 high card.
    const double lineGap = -1;
    const double blockHeight =
        nameMetrics.height() + (secondLine ? lineMetrics.height() + lineGap : 0);
    const double top = rect.center().y() - blockHeight / 2;

    // Intersecting keeps whatever clip the caller has set; restore() at the end brings it back.
    painter.setClipRect(QRectF(textLeft, rect.top(), textWidth, rect.height()), Qt::IntersectClip);
    painter.setFont(nameFont);
    painter.setPen(foreground.text);
    painter.drawText(QPointF(textLeft, top + nameMetrics.ascent()), name);
    // Cleared on every paint, so a link that is no longer drawn cannot be tapped.
    _linkRect = {};
    if (secondLine) {
        const double baseline = top + nameMetrics.height() + lineGap + lineMetrics.ascent();
        QString lead = shown.description;
        // The separator stands only between two non-empty parts; without a description the link
        // starts at the text's left edge.
        if (!lead.isEmpty() && !link.isEmpty()) {
            lead += QStringLiteral(" - ");
        }
        painter.setFont(lineFont);
        painter.setPen(foreground.stamp);
        painter.drawText(QPointF(textLeft, baseline), lead);
        if (!link.isEmpty()) {
            const double linkLeft = textLeft + lineMetrics.horizontalAdvance(lead);
            painter.setPen(foreground.link);
            painter.drawText(QPointF(linkLeft, baseline), link);
            // Stored relative to the card's corner, the coordinates tap receives. Text is drawn
            // from its baseline, so the rectangle's top is the baseline less the ascent.
            _linkRect = QRectF(linkLeft - rect.left(), baseline - lineMetrics.ascent() - rect.top(),
                               lineMetrics.horizontalAdvance(link), lineMetrics.height());
        }
    }
    painter.restore();
}

bool FileCard::overLink(QPointF point) const {
    // The link accepts taps 2 beyond its sides and 3 above and below: 60 by 16 becomes 64 by 22.
    // The empty test comes first because widening an empty rectangle would leave a 4 by 6 target
    // at the card's corner.
    return !_linkRect.isEmpty() && _linkRect.adjusted(-2, -3, 2, 3).contains(point);
}

void FileCard::tap(QPointF point) {
    if (overLink(point)) {
        tapLink();
    } else {
        tapCard();
    }
}

void FileCard::tapCard() {
    // An upload takes precedence over the file's own state: the tap cancels it, or does nothing
    // without a callback, and never goes on to a download.
    if (_uploadId) {
        if (_onCancel) {
            _onCancel();
        }
        return;
    }
    // The shared controller's status decides here, not _awaitingDownload, so the tap also cancels
    // a fetch this card did not start.
    if (_file && _file->state().status == FileResourceStatus::fetching) {
        cancel();
        return;
    }
    // Set before either branch, as runPendingAction reads it now or when the download arrives; it
    // also replaces a reveal left over from an earlier link tap.
    _pendingAction = PendingAction::open;
    if (_file && _file->state().status == FileResourceStatus::local) {
        vexo::detach(runPendingAction());
    } else {
        start();
    }
}

void FileCard::tapLink() {
    if (_file && _file->state().status == FileResourceStatus::local) {
        vexo::detach(showInFolder());
    } else {
        start();
    }
}

void FileCard::start() {
    if (!_file) {
        return;
    }
    // Raised before the request, so a state change reported during the call already counts as this
    // card's download.
    _awaitingDownload = true;
    _file->requestDownload(_asset.checksum, _asset.iv, _asset.key, assetFilename(_asset),
                           kFileCardDownloadPriority, downloadBound(_asset.size.value_or(0)));
}

void FileCard::cancel() {
    // Lowered before cancelling, so the state changes that follow neither open the file nor show a
    // failure.
    _awaitingDownload = false;
    if (_file) {
        _file->cancelDownload();
    }
}

void FileCard::onStateChanged() {
    if (!_file) {
        return;
    }
    const FileResourceState& state = _file->state();
    // The previous values are saved before being overwritten, because the steps below act on
    // transitions. Going from fetching to local runs the action once; a further notification while
    // local finds previous already local and does nothing.
    const std::optional<FileResourceStatus> previous = _lastStatus;
    const std::exception_ptr previousError = _lastError;
    _lastStatus = state.status;
    _lastError = state.error;
    _onChange();
    const bool becameLocal =
        previous != FileResourceStatus::local && state.status == FileResourceStatus::local;
    const bool becameFailed =
        previous != FileResourceStatus::failed && state.status == FileResourceStatus::failed;
    if (becameLocal && _awaitingDownload) {
        _awaitingDownload = false;
        vexo::detach(runPendingAction());
    } else if (becameFailed && _awaitingDownload && state.error != previousError) {
        _awaitingDownload = false;
        showFailure(state.error);
    }
}

QCoro::Task<void> FileCard::runPendingAction() {
    if (!_file || !_file->state().path || !_environment.opener) {
        co_return;
    }
    const auto self = vexo::weak(this);
    // The path, the bookmark and the opener are copied into the frame, since the card and its
    // members may be gone while the desktop answers.
    const QString path = *_file->state().path;
    const std::optional<QByteArray> bookmark = _file->state().bookmark;
    std::shared_ptr<FileOpener> opener = _environment.opener;
    try {
        if (_pendingAction == PendingAction::reveal) {
            const bool shown = co_await opener->showInFolder(path, bookmark);
            if (!self) {
                co_return;
            }
            if (!shown) {
                showActionFailure(nullptr, false);
            }
        } else if (!mayOpenReceivedFile(path)) {
            // Programs, scripts and launchers are never started: they are shown in their folder.
            co_await opener->showInFolder(path, bookmark);
            if (!self) {
                co_return;
            }
            // Shown whatever showInFolder answered, to tell the user that the file itself was not
            // opened.
            showActionFailure(nullptr, false);
        } else {
            const bool opened = co_await opener->open(path, _asset.mimeType, bookmark);
            if (!self) {
                co_return;
            }
            if (!opened) {
                showActionFailure(nullptr, true);
            }
        }
    } catch (...) {
        // An exception that arrives after the card is gone is dropped, as reporting it needs the
        // members.
        if (!self) {
            co_return;
        }
        showActionFailure(std::current_exception(), false);
    }
    // Back to the default, so a reveal does not carry over to the next download.
    _pendingAction = PendingAction::open;
    _onChange();
}

QCoro::Task<void> FileCard::showInFolder() {
    if (!_file) {
        co_return;
    }
    const auto self = vexo::weak(this);
    const FileResourceState state = _file->state();
    // The disk is checked as well, because the status can still say local after the file was
    // deleted outside the application.
    if (state.path && QFileInfo::exists(*state.path) && _environment.opener) {
        std::shared_ptr<FileOpener> opener = _environment.opener;
        try {
            const bool shown = co_await opener->showInFolder(*state.path, state.bookmark);
            // Only an answer of false goes on to the new download below; an exception is reported
            // and ends the attempt.
            if (!self || shown) {
                co_return;
            }
        } catch (...) {
            if (self) {
                showActionFailure(std::current_exception(), false);
            }
            co_return;
        }
    }
    // No copy on disk any more (or the desktop did not take it): fetch it again and reveal it.
    _pendingAction = PendingAction::reveal;
    start();
}

void FileCard::showFailure(const std::exception_ptr& error) {
    const AppLocalizations& texts = l10n();
    // A file that is gone gets its own message, without a log entry or a retry.
    if (fileCardErrorIsGone(error)) {
        toast(texts.fileNoLongerAvailable());
        return;
    }
    fileCardLog().w(QStringLiteral("file download failed"), error,
                    {{QStringLiteral("fileId"), _asset.fileId},
                     {QStringLiteral("size"), _asset.size},
                     {QStringLiteral("mimeType"), _asset.mimeType},
                     {QStringLiteral("errorType"), fileCardErrorType(error)}});
    // The toast may outlive the card, so its retry holds a weak handle. _pendingAction is left as
    // it was, so retrying a failed reveal still reveals.
    const auto self = vexo::weak(this);
    toast(texts.fileDownloadFailed(), ToastAction{texts.retry(), [self] {
                                                      if (self) {
                                                          self->start();
                                                      }
                                                  }});
}

void FileCard::showActionFailure(const std::exception_ptr& error, bool noApp) {
    // A null error means the desktop refused without throwing, which leaves nothing to log.
    if (error) {
        fileCardLog().w(QStringLiteral("file open failed"), error,
                        {{QStringLiteral("fileId"), _asset.fileId},
                         {QStringLiteral("mimeType"), _asset.mimeType}});
    }
    const AppLocalizations& texts = l10n();
    toast(noApp ? texts.fileNoAppToOpen() : texts.fileCouldntOpen());
}

void FileCard::toast(const QString& text, std::optional<ToastAction> action) const {
    // Without a toast callback in the environment the message is dropped.
    if (_environment.toast) {
        _environment.toast(text, std::move(action));
    }
}

} // namespace tovik
