#pragma once

#include "app/pages/chat/chat_attachments.h"
#include "shared/proto/messages/message_content.h"
#include "vexo/src/media/picker/media_picker_model.h"

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vexo {
class MediaCaption;
}

namespace tovik {

class PickerDrawings;

// A caption as it goes on the wire: its text without the white space at either end, with its
// formatting and mentions moved along; none when nothing but white space is left.
std::optional<proto::Text> captionWireText(const vexo::MediaCaption& caption);

// Keeps a video's drawing as a PNG in the private temporary folder until the video is sent.
std::optional<QString> storeComposeOverlay(const QByteArray& png);

// Where the media picker's compose entries keep their videos' drawings: stored as PNGs and
// recorded in `drawings`, which deletes them in the end.
std::function<std::optional<QString>(const QByteArray& png)>
pickerOverlayStore(std::shared_ptr<PickerDrawings> drawings);

// The chat's compose step: the compose page over the picked, pasted or dropped photos and videos.
// What the user sends (rendered photos, videos with their edits, captions) goes to `sends` while
// the page still shows, and the page then flies into the first new bubble; false when the page
// was closed or nothing could be queued. Without a router (no window) the items go as they are.
QCoro::Task<bool> composeOnPage(std::vector<ChatComposeItem> items, ChatComposeSends sends);

// An avatar made on the compose page from the picker's pick, flying out of its tile at `origin`:
// a PNG of at most 1280 px on its longer side, once the user confirmed; none when the page was
// closed (the pick's entry keeps its crop for when the page opens on it again). Without a router
// the file's own bytes. `confirmed` runs as the user confirms, before the PNG is made, and the
// page's picture then flies to `landing` (global coordinates) as it closes.
QCoro::Task<std::optional<QByteArray>>
composeAvatarOnPage(vexo::PickedItem pick, std::shared_ptr<const vexo::ComposeOrigin> origin,
                    std::function<std::optional<QRectF>()> landing = {},
                    std::function<void()> confirmed = {});

inline constexpr int kAvatarMaxExtent = 1280;

} // namespace tovik
