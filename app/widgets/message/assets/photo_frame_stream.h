#pragma once

#include "app/models/asset.h"
#include "app/models/gallery/progressive_image_model.h"
#include "app/widgets/image_cache.h"
#include "app/widgets/image_providers.h"
#include "vexo/src/async/weak.h"

#include <QByteArray>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tovik {

// One step of a photo page: the inline preview bytes (drawn blurred, fill fit) or the photo's
// placeholder for `blurred`; a decoded picture, already in the image cache, for the others.
struct PhotoFrame {
    PhotoQuality quality = PhotoQuality::blurred;
    std::optional<QByteArray> previewBytes;
    ImageProviderPtr provider;
};

// The frames of one photo page, delivered in order: blurred at once, then the bubble's own tile
// picture (medium) and the full picture as each one is decoded. A failed decode skips its frame;
// destroying the stream stops it.
class PhotoFrameStream final : public vexo::HasWeak {
public:
    PhotoFrameStream(Asset asset, ImageProviderPtr medium, std::shared_ptr<ImageFiles> files,
                     ImageCache& cache = imageCache());
    void start(std::function<void(const PhotoFrame&)> onFrame);

private:
    QCoro::Task<void> run();

    Asset _asset;
    ImageProviderPtr _medium;
    std::shared_ptr<ImageFiles> _files;
    ImageCache& _cache;
    std::function<void(const PhotoFrame&)> _onFrame;
};

} // namespace tovik
