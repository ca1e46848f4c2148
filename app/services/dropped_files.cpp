/*
 * Sorts dropped items into media, documents and folders, then sends them in that order. Media go
 * through the compose page and folders are zipped first, both awaited, while documents are handed
 * straight to the sendDocument callback. A flag shared by the whole program admits one zip at a
 * time, and temporary copies that will not be sent are deleted from the drop root.
 */
#include "app/services/dropped_files.h"

#include "app/core/platform/data_roots.h"
#include "app/core/platform/private_temp_root.h"
#include "app/services/outgoing_sends.h"
#include "vexo/src/core/detach.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tovik {
namespace {

// One folder is zipped at a time in the whole program; a folder dropped meanwhile is refused.
bool& droppedFolderZipping() {
    static bool zipping = false;
    return zipping;
}

bool droppedItemIsFolder(const vexo::XDropFile& item) {
    if (item.isDirectory) {
        return true;
    }
    // The drop's own flag may be unset for a folder, so the disk is asked too.
    const QFileInfo info(item.path);
    return info.exists() && info.isDir();
}

void reapMediaTemps(const std::vector<DroppedMedia>& media) {
    for (const auto& dropped : media) {
        if (dropped.item.isTemporaryCopy) {
            DroppedFiles::deleteDropTemp(dropped.item.path);
        }
    }
}

void reapDropTemps(const DroppedFilesPlan& plan) {
    reapMediaTemps(plan.media);
    for (const auto& document : plan.documents) {
        // Only copies made for the drop are deleted; the user's own files stay.
        if (document.isTemporaryCopy) {
            DroppedFiles::deleteDropTemp(document.path);
        }
    }
}

} // namespace

DroppedFilesPlan DroppedFiles::plan(const QList<vexo::XDropFile>& items,
                                    const DropTargetServices& services) {
    DroppedFilesPlan plan;
    for (const auto& item : items) {
        // Tested before the name, so a folder called "trip.jpg" is zipped and not taken for a
        // photo.
        if (droppedItemIsFolder(item)) {
            plan.folders.push_back(item);
            continue;
        }
        if (services.isImage(item.name, item.mimeType)) {
            plan.media.push_back({item, false});
        } else if (services.isVideo(item.name, item.mimeType)) {
            plan.media.push_back({item, true});
        } else {
            plan.documents.push_back(item);
        }
    }
    return plan;
}

bool DroppedFiles::zipInProgress() {
    return droppedFolderZipping();
}

QString DroppedFiles::dropRoot() {
    return QDir(appCacheRoot()).filePath(QStringLiteral("tmp/") + PrivateTempRoot::kDrops);
}

void DroppedFiles::deleteDropTemp(const QString& path) {
    // The path comes from the drop's items: it is resolved ("..", links on the way) before it is
    // compared, and only what then lies inside the drop root is deleted.
    const QString root = QFileInfo(dropRoot()).canonicalFilePath();
    const QFileInfo item(path);
    const QString name = item.fileName();
    // The root is empty when the drop folder does not exist, and the name is empty when the path
    // ends in a slash.
    if (root.isEmpty() || path.isEmpty() || name.isEmpty() || name == u"." || name == u"..") {
        return;
    }
    const QString folder = QFileInfo(item.absolutePath()).canonicalFilePath();
    // The added slashes make whole folder names match: with the root /c/drops, /c/drops2 is
    // refused, while /c/drops itself and /c/drops/a pass.
    if (folder.isEmpty() || !(folder + u'/').startsWith(root + u'/')) {
        return;
    }
    // A link in the drop root goes, never what it points to.
    QFile::remove(folder + u'/' + name);
    // A subfolder goes once its last file has gone; the root itself stays for later drops.
    if (folder != root) {
        QDir parent(folder);
        if (parent.isEmpty()) {
            parent.rmdir(folder);
        }
    }
}

QCoro::Task<void> DroppedFiles::send(QList<vexo::XDropFile> items) const {
    // Copies: the caller's target may go while the compose page or a zip is awaited.
    const DropTargetServices services = _services;
    const DroppedFilesPlan plan = DroppedFiles::plan(items, services);
    if (!plan.media.empty() && !services.composeMedia) {
        // Photos and videos go only through the compose page: without one they stay here.
        reapMediaTemps(plan.media);
    } else if (!plan.media.empty()) {
        auto composing = services.composeMedia(plan.media);
        const bool sent = co_await std::move(composing);
        // Declining the compose page calls off the whole drop, documents and folders included.
        if (!sent) {
            reapDropTemps(plan);
            co_return;
        }
    }
    for (const auto& document : plan.documents) {
        services.sendDocument(document);
    }
    // Each folder is awaited before the next starts; side by side, the second would be refused as
    // busy.
    for (const auto& folder : plan.folders) {
        const DroppedFiles sender(services);
        auto zipping = sender.sendFolder(folder);
        co_await std::move(zipping);
    }
}

QCoro::Task<void> DroppedFiles::sendFolder(vexo::XDropFile folder) const {
    const DropTargetServices services = _services;
    if (!services.startZip) {
        services.notify(DropNotice::zipFailed);
        co_return;
    }
    bool& zipping = droppedFolderZipping();
    if (zipping) {
        services.notify(DropNotice::zipBusy);
        co_return;
    }
    // Set before the first await, so a folder arriving while this one is suspended sees it.
    zipping = true;
    const vexo::XZipJob job = services.startZip(folder);
    const std::function<void()> hide = services.showZipProgress(job);
    std::optional<vexo::XDropFile> archive;
    bool failed = false;
    try {
        auto result = job.result.result();
        archive = co_await std::move(result);
    } catch (...) {
        // Only noted here: the progress must be hidden and the flag released on failure as well,
        // before the notice.
        failed = true;
    }
    if (hide) {
        hide();
    }
    zipping = false;
    if (failed) {
        services.notify(DropNotice::zipFailed);
        co_return;
    }
    // No archive and no exception means there is nothing to send, and no notice is shown.
    if (archive) {
        services.sendDocument(*archive);
    }
}

void sendDropsTo(DropTargetServices& services, OutgoingSends sends, QString dialogId) {
    // The callback owns copies of sends and the dialog id, so it does not depend on this call's
    // arguments.
    services.sendDocument = [sends, dialogId](const vexo::XDropFile& file) mutable {
        OutgoingSendOptions options;
        options.isTemporaryCopy = file.isTemporaryCopy;
        if (!file.name.isEmpty()) {
            options.name = file.name;
        }
        // Detached because the callback returns nothing to await; the caller goes on while the
        // send runs.
        vexo::detach(sends.sendDocument(dialogId, file.path, std::move(options)));
    };
}

} // namespace tovik
