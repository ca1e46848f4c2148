#pragma once

#include "vexo/src/drop/x_drop.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace tovik {

// A dropped photo or video, on its way to the compose page (or straight to the queue).
struct DroppedMedia {
    vexo::XDropFile item;
    bool isVideo = false;
};

// A drop split by what becomes of each item, each list in drop order.
struct DroppedFilesPlan {
    std::vector<DroppedMedia> media;
    std::vector<vexo::XDropFile> folders;
    std::vector<vexo::XDropFile> documents;
};

// What a dropped folder's zip tells the user.
enum class DropNotice {
    zipBusy,   // another folder is being zipped: this one is not sent
    zipFailed, // the folder could not be zipped: nothing is sent for it
};

// What a drop needs of the screen around it and of the account. Every member is required
// unless it says otherwise.
struct DropTargetServices {
    // Whether a file is a picture or a video, by its name and type (app/models' isImageFile and
    // isVideoFile).
    std::function<bool(const QString& name, const std::optional<QString>& mimeType)> isImage;
    std::function<bool(const QString& name, const std::optional<QString>& mimeType)> isVideo;
    // Opens the compose page on the dropped media and answers whether it was sent (false: the
    // page was dismissed).
    std::function<QCoro::Task<bool>(std::vector<DroppedMedia> media)> composeMedia;
    // Queues one file as a document of the dialog (OutgoingSends::sendDocument); its answer is
    // not awaited.
    std::function<void(const vexo::XDropFile& file)> sendDocument;
    // Starts zipping a folder (vexo::XDrop::startZip); without it folders are not sent.
    std::function<vexo::XZipJob(const vexo::XDropFile& folder)> startZip;
    // Shows the progress of a zip (label `compressingFolder`, cancelling through the job) and
    // answers what removes it again.
    std::function<std::function<void()>(const vexo::XZipJob& job)> showZipProgress;
    // Tells the user why a folder was not sent (a toast).
    std::function<void(DropNotice notice)> notify;
};

// Turns files and folders dropped on a chat into sends: photos and videos go through the compose
// page, other files are queued as documents at once, folders are zipped (one at a time in the
// whole program) and sent as documents. When the compose page is dismissed nothing of the drop is
// sent and the drop's temporary copies are deleted. Widget-free: the chat screen's drop target
// calls `send` with the items of the drop.
class DroppedFiles {
public:
    explicit DroppedFiles(DropTargetServices services) : _services(std::move(services)) {}

    QCoro::Task<void> send(QList<vexo::XDropFile> items) const;

    static DroppedFilesPlan plan(const QList<vexo::XDropFile>& items,
                                 const DropTargetServices& services);
    // Deletes a temporary copy the drop made; paths outside the drop root are never touched.
    static void deleteDropTemp(const QString& path);
    // The folder where the host puts the drop's temporary copies.
    static QString dropRoot();
    // Whether a folder is being zipped anywhere in the program.
    static bool zipInProgress();

private:
    QCoro::Task<void> sendFolder(vexo::XDropFile folder) const;

    DropTargetServices _services;
};

class OutgoingSends;

// The account's half of a drop on dialog `dialogId`: documents queued through `sends`. The screen
// fills in the rest (file kinds, the compose page for photos and videos, zipping, progress,
// notices).
void sendDropsTo(DropTargetServices& services, OutgoingSends sends, QString dialogId);

} // namespace tovik
