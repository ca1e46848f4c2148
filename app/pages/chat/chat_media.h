#pragma once

#include "app/widgets/message/assets/message_media_env.h"

#include <QRectF>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tovik {

class BubbleMedia;
class ChatMessageRow;
class StreamController;
class StreamView;
struct Message;

// The media of one chat screen: it makes the photo, video and file views of the bubbles over
// the application's media environment, and it is the chat's gallery scope: the gallery finds
// the chat's photos and videos (oldest first) and the built tile of each through it.
class ChatMedia final : public ChatGalleryScope {
public:
    // `view`: the stream's widget while it exists (the built rows live there).
    ChatMedia(StreamController& stream, MessageMediaEnvironment environment,
              std::function<StreamView*()> view);
    ~ChatMedia() override;
    ChatMedia(const ChatMedia&) = delete;
    ChatMedia& operator=(const ChatMedia&) = delete;

    // The media part of a bubble for a message with an asset; null without an environment
    // (the bubble then shows its placeholder).
    std::unique_ptr<BubbleMedia> mediaFor(const Message& message);
    bool hasEnvironment() const { return _environment.files || _environment.images; }
    // The local copy of a message's photo or video, fetched first at the user's priority when
    // it is not here; none when it cannot be had.
    QCoro::Task<std::optional<QString>> locate(Message message);
    // Closes the gallery that shows the chat's media, if one is open.
    void closeGallery();

    std::vector<std::shared_ptr<MessageSection>> mediaSections() const override;
    MessageAssetView* findBubbleForSection(const MessageSection& section) const override;
    // Where the media of the message queued under `clientId` (sent or not yet) show, in global
    // coordinates: as last painted, or as laid out before their first paint; none while the
    // message has no row in view.
    std::optional<QRectF> shownMediaRectForClientId(const QString& clientId) const;

private:
    ChatMessageRow* rowOf(const MessageSection& section) const;

    StreamController& _stream;
    MessageMediaEnvironment _environment;
    std::function<StreamView*()> _view;
};

} // namespace tovik
