#include "app/pages/chat/chat_media.h"

#include "app/models/stream/section_kinds.h"
#include "app/models/stream/stream_controller.h"
#include "app/pages/chat/chat_message_row.h"
#include "app/pages/chat/chat_section_views.h"
#include "app/widgets/message/assets/message_asset_view.h"
#include "app/widgets/message/message_bubble.h"
#include "app/widgets/stream/stream_view.h"

namespace tovik {
namespace {

bool chatMediaOpensGallery(const Message& message) {
    const auto& asset = message.content.asset;
    return asset && (asset->type == AssetType::photo || asset->type == AssetType::video);
}

} // namespace

ChatMedia::ChatMedia(StreamController& stream, MessageMediaEnvironment environment,
                     std::function<StreamView*()> view)
    : _stream(stream), _environment(std::move(environment)), _view(std::move(view)) {
    // Each tile reads the scope at the moment of its tap: a screen that has gone offers none.
    _environment.scope = [self = vexo::weak(this)]() -> ChatGalleryScope* { return self.get(); };
}

ChatMedia::~ChatMedia() = default;

std::unique_ptr<BubbleMedia> ChatMedia::mediaFor(const Message& message) {
    if (!message.content.asset || !hasEnvironment()) {
        return nullptr;
    }
    return std::make_unique<MessageAssetView>(message, _environment);
}

std::vector<std::shared_ptr<MessageSection>> ChatMedia::mediaSections() const {
    std::vector<std::shared_ptr<MessageSection>> sections;
    const auto keep = [&sections](const StreamController::SectionPtr& section) {
        auto message = std::dynamic_pointer_cast<MessageSection>(section);
        if (message && chatMediaOpensGallery(message->message())) {
            sections.push_back(std::move(message));
        }
    };
    // History is held newest first: walk it backwards for display order.
    for (auto it = _stream.history().rbegin(); it != _stream.history().rend(); ++it) {
        keep(*it);
    }
    for (const auto& section : _stream.present()) {
        keep(section);
    }
    return sections;
}

QCoro::Task<std::optional<QString>> ChatMedia::locate(Message message) {
    // The actions stay while their fetch runs, whatever becomes of the chat.
    const std::shared_ptr<AssetActions> actions = _environment.assetActions;
    if (!message.content.asset || !actions) {
        co_return std::nullopt;
    }
    co_return co_await actions->locateAsset(*message.content.asset);
}

void ChatMedia::closeGallery() {
    if (_environment.gallery) {
        _environment.gallery->closeGallery();
    }
}

std::optional<QRectF> ChatMedia::shownMediaRectForClientId(const QString& clientId) const {
    for (const auto& section : mediaSections()) {
        if (section->message().clientMessageId != clientId) {
            continue;
        }
        ChatMessageRow* row = rowOf(*section);
        const auto* bubble =
            row ? dynamic_cast<MessageAssetView*>(row->bubble()->media()) : nullptr;
        if (!bubble) {
            return std::nullopt;
        }
        // A row just added may not have been painted yet (it can be under a page that covers
        // the chat, or still faded out), and a flight to it must not wait for that.
        if (const std::optional<QRectF> painted = bubble->shownGlobalRect()) {
            return painted;
        }
        const std::optional<QRectF> laidOut = row->mediaRect();
        return laidOut ? std::optional(laidOut->translated(QPointF(row->mapToGlobal(QPoint()))))
                       : std::nullopt;
    }
    return std::nullopt;
}

MessageAssetView* ChatMedia::findBubbleForSection(const MessageSection& section) const {
    ChatMessageRow* row = rowOf(section);
    return row ? dynamic_cast<MessageAssetView*>(row->bubble()->media()) : nullptr;
}

ChatMessageRow* ChatMedia::rowOf(const MessageSection& section) const {
    StreamView* view = _view ? _view() : nullptr;
    const auto slot = _stream.slotOf(section);
    if (!view || !slot) {
        return nullptr;
    }
    auto* row = dynamic_cast<ChatMessageRow*>(view->childOf(*slot));
    if (!row || !row->isVisible() || row->section() != &section || !row->bubble()) {
        return nullptr;
    }
    return row;
}

} // namespace tovik
