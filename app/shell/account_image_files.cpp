/*
 * Turns picture requests from the widget kit into local file paths, using the file service of
 * whichever account the getter returns at that moment. The getter is asked again on each request,
 * so no account is remembered between calls. The installer sets the cache limit and registers a
 * provider whose getter goes through the running application, and yields no account until that
 * exists.
 */
#include "app/shell/account_image_files.h"

#include "app/core/files/download_job.h"
#include "app/core/files/file_service.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/shell/app.h"
#include "vexo/src/image/image_decoder.h"

#include <stdexcept>

namespace tovik {
namespace {

// 300 × 1024 × 1024 bytes.
constexpr std::int64_t kImageCacheMaxBytes = 314'572'800;

FileService* fileServiceOf(const std::shared_ptr<AccountSession>& graph) {
    return graph ? graph->services().find<FileService>() : nullptr;
}

} // namespace

AccountImageFiles::AccountImageFiles(CurrentAccount current) : _current(std::move(current)) {}

QCoro::Task<QString> AccountImageFiles::ensureFile(ImageFileRef file, std::int64_t priority,
                                                   ImageFileKind kind) {
    // Held while the file arrives, so a sign-out meanwhile cannot pull the service away.
    const std::shared_ptr<AccountSession> graph = _current();
    FileService* files = fileServiceOf(graph);
    if (!files) {
        // Thrown inside the coroutine, so the caller meets it when awaiting the task, not at the
        // call.
        throw std::runtime_error("no signed-in account to fetch the picture for");
    }
    const db::FileLocation location = co_await files->ensureFile(
        file.fileId, file.checksum, file.iv, file.key, file.name, priority,
        kind == ImageFileKind::thumb ? db::FileLocationKind::thumb : db::FileLocationKind::full,
        downloadBound(file.declaredSize, vexo::kMaxPictureFileBytes));
    co_return location.path;
}

// Without an account or its file service there is nothing to forget, and the call does nothing.
void AccountImageFiles::invalidateLocation(const QString& fileId) {
    if (FileService* files = fileServiceOf(_current())) {
        files->invalidateLocation(fileId);
    }
}

void installImagePipeline() {
    imageCache().setMaxBytes(kImageCacheMaxBytes);
    installImageFiles(std::make_shared<AccountImageFiles>([]() -> std::shared_ptr<AccountSession> {
        App* running = appOrNull();
        return running ? running->session().accountPtr() : nullptr;
    }));
}

} // namespace tovik
