#pragma once

#include "app/models/assets/file_card_face.h"
#include "app/models/message_view/bubble_foreground.h"
#include "app/widgets/message/assets/message_media_env.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/timers.h"

#include <QRectF>
#include <QSizeF>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace tovik {

class AppLocalizations;

// How a bubble shows a file: a round icon and two lines, the name and a line with the size or the
// transfer's progress and a link ("Download" or "Show in Folder"). The card follows the file's
// shared controller, and the upload while its message is being sent. A tap downloads and then
// opens the file, or opens it at once when it is here; the link downloads or reveals it. Only
// downloads this card started open, reveal or report failures.
class FileCard final : public vexo::HasWeak {
public:
    static constexpr double kIconSize = 44;
    static constexpr double kIconGap = 8;

    // `uploadId` and `onCancel` only while the message is being sent; `onChange` asks for a
    // repaint.
    FileCard(Asset asset, std::optional<QString> uploadId, std::function<void()> onCancel,
             MessageMediaEnvironment environment, std::function<void()> onChange);
    ~FileCard();
    FileCard(const FileCard&) = delete;
    FileCard& operator=(const FileCard&) = delete;

    // The card's size: as wide as its name or its line with the wider of the two links, within
    // 150 and the column; 44 high.
    static QSizeF measure(const Asset& asset, double maxWidth, const AppLocalizations& texts);

    // The asset changed (an outgoing file received its server id): binds to the new file.
    void setAsset(Asset asset, std::optional<QString> uploadId, std::function<void()> onCancel);

    FileCardFace face() const;
    const MediaFile* controller() const { return _file.get(); }
    bool awaitingDownload() const { return _awaitingDownload; }

    void paint(QPainter& painter, const QRectF& rect, const BubbleForeground& foreground);
    // A tap at `point`, relative to the card's top-left corner as last painted.
    void tap(QPointF point);
    bool overLink(QPointF point) const;
    // The link's rectangle relative to the card, as last painted; empty without a link.
    QRectF linkRect() const { return _linkRect; }

    // A tap anywhere but on the link.
    void tapCard();
    // A tap on the link.
    void tapLink();

private:
    enum class PendingAction { open, reveal };

    void bindFile();
    void unbindFile();
    void bindUpload();
    void start();
    void cancel();
    void onStateChanged();
    QCoro::Task<void> runPendingAction();
    QCoro::Task<void> showInFolder();
    void showFailure(const std::exception_ptr& error);
    void showActionFailure(const std::exception_ptr& error, bool noApp);
    void toast(const QString& text, std::optional<ToastAction> action = std::nullopt) const;
    void followSpinner(bool spinning);

    Asset _asset;
    std::optional<QString> _uploadId;
    std::function<void()> _onCancel;
    MessageMediaEnvironment _environment;
    std::function<void()> _onChange;

    std::shared_ptr<MediaFile> _file;
    vexo::Unsubscribe _fileSub;
    std::shared_ptr<vexo::ValueEmitter<UploadProgress>> _upload;
    vexo::Unsubscribe _uploadSub;
    PendingAction _pendingAction = PendingAction::open;
    bool _awaitingDownload = false;
    std::optional<FileResourceStatus> _lastStatus;
    std::exception_ptr _lastError;

    QRectF _linkRect; // relative to the card, as last painted
    vexo::TimerPtr _spinnerFrames;
    std::chrono::microseconds _spinnerTime{0};
};

} // namespace tovik
