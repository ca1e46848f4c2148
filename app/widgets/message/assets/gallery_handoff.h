#pragma once

#include "app/models/gallery/gallery_video_controller.h"
#include "app/models/message.h"
#include "app/models/message_view/bubble_layout.h"
#include "app/widgets/image_providers.h"
#include "app/widgets/message/assets/photo_frame_stream.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace tovik {

class ChatGalleryScope;
class MessageSection;

// Where the gallery flies from and back to: the tile's rectangle on screen, its picture and its
// corners.
struct GalleryFlightSource {
    QRect globalRect;
    QImage snapshot;
    BubbleCorners corners;
};

struct GalleryMoreActions {
    std::function<void()> save;
    std::function<void()> share;
    std::function<void()> reply;
    std::function<void()> remove;

    bool empty() const { return !save && !share && !reply && !remove; }
};

struct GalleryTopBar {
    QString title;
    QString subtitle;
    // Opens the more sheet; empty: no More button.
    std::function<void()> more;
};

struct GalleryFooter {
    std::optional<QString> caption;
    // The Edit button of a photo page; videos carry their edit action in their item.
    std::function<void()> edit;
};

// One page of the gallery.
struct GalleryItem {
    enum class Kind { photo, video };
    Kind kind = Kind::photo;
    QString sourceId;
    // Photos always have one (1080 × 1080 when unknown); videos only when known.
    std::optional<QSize> pixelSize;
    double maxZoom = 3;
    // Photo pages: a new frame stream each time the gallery asks.
    std::function<std::unique_ptr<PhotoFrameStream>()> frames;
    // Video pages: the file the gallery's player fetches and plays, how, whether it loops, and
    // its edit action.
    ImageFileRef video;
    // A new controller of the video each time the gallery builds its page; none: the page shows
    // its picture and never plays.
    std::function<std::unique_ptr<GalleryVideoController>()> videoController;
    bool loop = false;
    std::function<void()> edit;
    GalleryMoreActions more;
    // What a video page shows until its first frame when its bubble is not built: the
    // thumbnail over the blurred inline preview (either may be missing).
    std::optional<QByteArray> previewBytes;
    ImageProviderPtr thumb;
    // The page's full file on the service (photos and videos alike).
    ImageFileRef file;
    // Asked whenever the gallery flies in or out; none when the bubble is not built.
    std::function<std::optional<GalleryFlightSource>()> flightSource;
};

// What the gallery opens with: a single item with fixed bars, or several with bars per index.
struct GalleryArgs {
    int startIndex = 0;
    std::vector<GalleryItem> items;
    std::optional<GalleryTopBar> topBar;
    std::optional<GalleryFooter> footer;
    std::function<std::optional<GalleryTopBar>(int index)> topBarFor;
    std::function<std::optional<GalleryFooter>(int index)> footerFor;
};

// The full-screen gallery's entry point as message media see it; the media host's gallery
// implements it.
class GalleryLauncher {
public:
    virtual ~GalleryLauncher() = default;
    // Opens the gallery over the window of `origin`, flying out of the start item's source.
    virtual void openGallery(QWidget* origin, GalleryArgs args) = 0;
    // Closes the gallery on screen, if any (a reply from its more sheet returns to the chat).
    virtual void closeGallery() = 0;
    // The gallery's more sheet over the gallery, with the actions that are present.
    virtual void showMoreSheet(GalleryMoreActions actions) = 0;
};

} // namespace tovik
