#pragma once

#include "native/vexo_core/screen_sources/screen_source.h"
#include "native/vexo_core/screen_sources/screen_thumbnail_renderer.h"

#include <QSet>

#include <memory>

namespace orvane::screens {

// Lists the sources a caller allows and renders their thumbnails, a few at a time.
class ScreenSourceLoader {
public:
    // Fewer than one render in flight counts as one.
    ScreenSourceLoader(std::shared_ptr<ScreenCapturing> capture, int maxConcurrentRenders);

    int maxConcurrentRenders() const { return _maxConcurrentRenders; }

    // The allowed displays (in listing order) then the allowed windows (in listing order), each
    // with its thumbnail fitted into the box. A display is chosen only through
    // `allowedDisplayIds`, a window only through `allowedWindowIds`; ids that match nothing are
    // ignored. Throws ScreenSourceError: EnumerationFailed when listing fails, ThumbnailFailed
    // when every chosen source failed to render.
    QCoro::Task<std::vector<ScreenSourceSnapshotItem>> snapshot(QSet<QString> allowedDisplayIds,
                                                                QSet<QString> allowedWindowIds,
                                                                std::int64_t thumbnailWidth,
                                                                std::int64_t thumbnailHeight) const;

private:
    std::shared_ptr<ScreenCapturing> _capture;
    int _maxConcurrentRenders;
};

} // namespace orvane::screens
