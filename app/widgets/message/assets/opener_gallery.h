#pragma once

#include "app/widgets/message/assets/gallery_handoff.h"
#include "app/widgets/message/assets/message_media_env.h"
#include "vexo/src/async/weak.h"

#include <functional>
#include <memory>

namespace tovik {

// The desktop's player for the gallery's video pages until the gallery plays videos itself: the
// start item's file is fetched (at the user's priority) and handed to the desktop through the
// safe opener, which decides by itself how to show it. It pages through nothing and offers no
// more sheet.
class OpenerGallery final : public GalleryLauncher, public vexo::HasWeak {
public:
    using Toast = std::function<void(const QString& text)>;

    OpenerGallery(std::shared_ptr<ImageFiles> images, std::shared_ptr<FileOpener> opener,
                  Toast toast);

    void openGallery(QWidget* origin, GalleryArgs args) override;
    void closeGallery() override {}
    void showMoreSheet(GalleryMoreActions actions) override { Q_UNUSED(actions); }

private:
    QCoro::Task<void> openLocal(ImageFileRef file);

    std::shared_ptr<ImageFiles> _images;
    std::shared_ptr<FileOpener> _opener;
    Toast _toast;
};

} // namespace tovik
