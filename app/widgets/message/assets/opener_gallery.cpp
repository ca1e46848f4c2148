/*
 * Fetches the file of the gallery's start item and hands its local path to the desktop opener.
 * openGallery checks the arguments and starts openLocal as a detached coroutine, so the call
 * doesn't wait for the file. The coroutine may outlive the gallery object, so it tests a weak
 * handle after each wait before it touches a member.
 */
#include "app/widgets/message/assets/opener_gallery.h"

#include "app/l10n/current_l10n.h"
#include "app/widgets/message/assets/message_asset_view.h"
#include "vexo/src/core/detach.h"

#include <algorithm>

namespace tovik {

OpenerGallery::OpenerGallery(std::shared_ptr<ImageFiles> images, std::shared_ptr<FileOpener> opener,
                             Toast toast)
    : _images(std::move(images)), _opener(std::move(opener)), _toast(std::move(toast)) {}

void OpenerGallery::openGallery(QWidget*, GalleryArgs args) {
    if (args.items.empty() || !_images || !_opener) {
        return;
    }
    const int last = static_cast<int>(args.items.size()) - 1;
    // The index is clamped into the list: with three items, 7 picks item 2 and -1 picks item 0.
    // The empty check above keeps last at 0 or more, which std::clamp needs for a valid range.
    const GalleryItem& item =
        args.items[static_cast<std::size_t>(std::clamp(args.startIndex, 0, last))];
    if (item.file.fileId.isEmpty()) {
        return;
    }
    vexo::detach(openLocal(item.file));
}

QCoro::Task<void> OpenerGallery::openLocal(ImageFileRef file) {
    const auto self = vexo::weak(this);
    // A local copy keeps the image files alive during the wait even if this object is destroyed
    // meanwhile.
    std::shared_ptr<ImageFiles> images = _images;
    QString path;
    try {
        path =
            co_await images->ensureFile(file, MessageAssetView::kUserPriority, ImageFileKind::full);
    } catch (...) {
        path.clear(); // whatever kept the file away, the user learns it did not come
    }
    if (!self) {
        co_return;
    }
    // Covers both a thrown fetch and one that returned no path.
    if (path.isEmpty()) {
        if (_toast) {
            _toast(l10n().fileDownloadFailed());
        }
        co_return;
    }
    std::shared_ptr<FileOpener> opener = _opener;
    const bool opened = co_await opener->open(path, std::nullopt, std::nullopt);
    // self is tested first because _toast is a member and can't be read once the object is gone.
    if (self && !opened && _toast) {
        _toast(l10n().fileNoAppToOpen());
    }
}

} // namespace tovik
