/*
 * Turns a tapped photo or video tile into the arguments the full-screen gallery opens with. The
 * chat's scope supplies the media messages, and the tapped tile is looked up among them by page
 * id. When it is found, each of those messages becomes a page and the bars are worked out per
 * index; otherwise the gallery opens on that one tile with fixed bars. The callbacks handed over
 * outlive the call, so they hold messages and assets by value, and reach the tiles, the chat scope
 * and the gallery weakly.
 */
#include "app/widgets/message/assets/gallery_handoff.h"

#include "app/l10n/current_l10n.h"
#include "app/models/assets/gallery_texts.h"
#include "app/models/stream/section_kinds.h"
#include "app/widgets/message/assets/message_asset_view.h"

#include <QDateTime>
#include <QTimer>

namespace tovik {
namespace {

// One photo or video message of the chat, as the gallery pages through them.
struct GalleryMediaSibling {
    // Compared with the tapped tile's own page id to find the start page.
    QString sourceId;
    // Shared, so the bubble lookup can still dereference the section after the chat has dropped
    // it.
    std::shared_ptr<MessageSection> section;
    // A copy from the moment of opening; the bars and actions of the page keep using it for as
    // long as the gallery is open.
    Message message;
    Asset asset;
};

// What the gallery's callbacks keep of the media environment. The gallery is held weakly: it
// keeps these callbacks itself while it is open.
struct GalleryHandoffParts {
    std::weak_ptr<GalleryLauncher> gallery;
    // May be null: save and share are then left out.
    std::shared_ptr<AssetActions> assetActions;
    std::shared_ptr<ImageFiles> images;
    // May be null: video pages then get no controller.
    std::shared_ptr<GalleryVideoFiles> videos;
};

// Keeps the scope's order, which becomes the page order. Without a scope the list is empty, and
// openGallery falls back to a single page.
std::vector<GalleryMediaSibling> gatherGallerySiblings(const ChatGalleryScope* scope) {
    std::vector<GalleryMediaSibling> siblings;
    if (!scope) {
        return siblings;
    }
    for (const auto& section : scope->mediaSections()) {
        const auto& asset = section->message().content.asset;
        // An asset without a fileId has nothing to fetch, so it gets no page. Skipped sections
        // leave no gap: for a photo, a file and a video, the video has index 1.
        if (!asset || asset->fileId.isEmpty() ||
            (asset->type != AssetType::photo && asset->type != AssetType::video)) {
            continue;
        }
        siblings.push_back({galleryPageId(section->message(), asset->fileId), section,
                            section->message(), *asset});
    }
    return siblings;
}

// An empty nickname counts as none and gives way to the name; a message without a sender gives an
// empty title.
QString gallerySenderTitle(const Message& message) {
    if (!message.sender) {
        return {};
    }
    const auto& nickname = message.sender->nickname;
    return nickname && !nickname->isEmpty() ? *nickname : message.sender->name;
}

// Each action stays empty unless its requirements are met, and GalleryMoreActions::empty() later
// decides from that whether there is a More button at all.
GalleryMoreActions galleryMoreActionsFor(const Message& message, ChatGalleryScope* scope,
                                         const GalleryHandoffParts& environment) {
    GalleryMoreActions actions;
    const auto& asset = message.content.asset;
    const bool exportable = asset && !asset->fileId.isEmpty();
    if (exportable && environment.assetActions) {
        const auto assetActions = environment.assetActions;
        actions.save = [assetActions, asset = *asset] { assetActions->save(asset); };
        actions.share = [assetActions, asset = *asset] { assetActions->share(asset); };
    }
    // offersReply is optional: when it is not set, each message offers a reply as long as onReply
    // exists.
    if (scope && scope->onReply && (!scope->offersReply || scope->offersReply(message))) {
        actions.reply = [reply = scope->onReply, weakGallery = environment.gallery, message] {
            // If the gallery is already gone there is nothing to close, and the reply still goes
            // ahead.
            if (const auto gallery = weakGallery.lock()) {
                gallery->closeGallery();
            }
            // The reply starts on the chat screen, once the gallery has gone.
            QTimer::singleShot(0, [reply, message] { reply(message); });
        };
    }
    // The same rule as for replies, but this action does not close the gallery itself.
    if (scope && scope->onDelete && (!scope->offersDelete || scope->offersDelete(message))) {
        actions.remove = [remove = scope->onDelete, message] { remove(message); };
    }
    return actions;
}

// Returns an empty function when there are no actions, because the top bar shows its More button
// exactly when this function is set.
std::function<void()> galleryMoreOpener(const GalleryMoreActions& actions,
                                        const GalleryHandoffParts& environment) {
    if (actions.empty()) {
        return {};
    }
    return [weakGallery = environment.gallery, actions] {
        if (const auto gallery = weakGallery.lock()) {
            gallery->showMoreSheet(actions);
        }
    };
}

GalleryFooter galleryFooterFor(const Message& message, ChatGalleryScope* scope, bool video) {
    GalleryFooter footer;
    if (message.content.rich && !message.content.rich->text().isEmpty()) {
        // Set only for non-empty text, so the gallery can take a present caption as one worth
        // showing.
        footer.caption = message.content.rich->text();
    }
    if (scope && scope->onEdit && !video) {
        footer.edit = [edit = scope->onEdit, message] { edit(message); };
    }
    return footer;
}

using GalleryBubbleLookup = std::function<MessageAssetView*()>;

GalleryItem galleryPhotoItem(const QString& sourceId, const Asset& asset,
                             GalleryBubbleLookup lookup, const GalleryHandoffParts& environment) {
    GalleryItem item;
    item.kind = GalleryItem::Kind::photo;
    item.sourceId = sourceId;
    item.pixelSize = galleryPhotoPixelSize(asset);
    item.file = {asset.fileId, assetFilename(asset), asset.key,
                 asset.iv,     asset.checksum,       asset.size.value_or(0)};
    // The bubble is looked up on each call, not once, since it may be built or destroyed while the
    // gallery is open. Its tile picture, when there is one, goes to the stream as the medium step;
    // otherwise that is null.
    item.frames = [asset, lookup, images = environment.images] {
        MessageAssetView* bubble = lookup();
        ImageProviderPtr medium = bubble ? bubble->tileImage() : nullptr;
        return std::make_unique<PhotoFrameStream>(asset, std::move(medium), images);
    };
    item.flightSource = [lookup]() -> std::optional<GalleryFlightSource> {
        MessageAssetView* bubble = lookup();
        return bubble ? bubble->gallerySource() : std::nullopt;
    };
    return item;
}

GalleryItem galleryVideoItem(const QString& sourceId, const Asset& asset,
                             GalleryMoreActions actions, std::function<void()> edit,
                             GalleryBubbleLookup lookup, const GalleryHandoffParts& environment) {
    GalleryItem item;
    item.kind = GalleryItem::Kind::video;
    item.sourceId = sourceId;
    item.pixelSize = galleryVideoPixelSize(asset);
    item.video = {asset.fileId, assetFilename(asset), asset.key,
                  asset.iv,     asset.checksum,       asset.size.value_or(0)};
    // The player reads `video` while `file` serves both kinds of page, so a video fills both with
    // the same reference.
    item.file = item.video;
    if (const auto videos = environment.videos) {
        // Captures the shared video files and the file reference by value, so a controller can be
        // made long after this function has returned.
        item.videoController = [videos, video = item.video]() {
            std::unique_ptr<GalleryVideoController> controller =
                VideoPlayerGalleryVideoController::openRemote(
                    videos, GalleryVideoFile{video.fileId, video.name, video.key, video.iv,
                                             video.checksum, video.declaredSize});
            return controller;
        };
    }
    item.loop = galleryVideoLoops(asset.duration);
    item.edit = std::move(edit);
    item.more = std::move(actions);
    if (asset.inlinePreview && !asset.inlinePreview->isEmpty()) {
        item.previewBytes = asset.inlinePreview;
    }
    if (asset.thumb && environment.images) {
        const AssetThumb& thumb = *asset.thumb;
        item.thumb = std::make_shared<const RemoteImageProvider>(
            ImageFileRef{thumb.fileId, assetThumbFilename(thumb), thumb.key, thumb.iv,
                         thumb.checksum},
            environment.images, MessageAssetView::kThumbPriority, ImageFileKind::thumb);
    }
    // Asked at flight time, so the answer follows a tile that was repainted elsewhere since the
    // gallery opened.
    item.flightSource = [lookup]() -> std::optional<GalleryFlightSource> {
        MessageAssetView* bubble = lookup();
        return bubble ? bubble->gallerySource() : std::nullopt;
    };
    return item;
}

// The edit action of video pages; galleryFooterFor leaves it out for them.
std::function<void()> galleryEditFor(const Message& message, ChatGalleryScope* scope) {
    if (!scope || !scope->onEdit) {
        return {};
    }
    return [edit = scope->onEdit, message] { edit(message); };
}

} // namespace

void MessageAssetView::openGallery() {
    if (!canOpenGallery() || !_environment.gallery) {
        return;
    }
    const QString source = galleryPageId();
    // The accessor may be unset or return null; both mean there is no chat around the tile.
    ChatGalleryScope* scope = _environment.scope ? _environment.scope() : nullptr;
    const std::vector<GalleryMediaSibling> siblings = gatherGallerySiblings(scope);
    const auto found = std::find_if(siblings.begin(), siblings.end(),
                                    [&](const auto& s) { return s.sourceId == source; });
    GalleryArgs args;
    const GalleryHandoffParts environment{_environment.gallery, _environment.assetActions,
                                          _environment.images, _environment.videos};
    if (found == siblings.end()) {
        // Alone: the tapped media with the message's date.
        const GalleryMoreActions actions = galleryMoreActionsFor(_message, scope, environment);
        // The tile can be destroyed under the open gallery; the lookup then yields null and the
        // page has no flight source.
        const auto self = vexo::weak(this);
        const GalleryBubbleLookup lookup = [self]() -> MessageAssetView* { return self.get(); };
        const bool video = asset().type == AssetType::video;
        args.items.push_back(video ? galleryVideoItem(source, asset(), actions,
                                                      galleryEditFor(_message, scope), lookup,
                                                      environment)
                                   : galleryPhotoItem(source, asset(), lookup, environment));
        args.topBar = GalleryTopBar{
            gallerySenderTitle(_message),
            formatGalleryDate(_message.stamp.timestamp, QDateTime::currentDateTime(), l10n()),
            galleryMoreOpener(actions, environment)};
        args.footer = galleryFooterFor(_message, scope, video);
        _environment.gallery->openGallery(_host, std::move(args));
        return;
    }
    // The end iterator was handled above, so this is a valid index: the third of five siblings
    // gives 2.
    args.startIndex = static_cast<int>(found - siblings.begin());
    // Exactly one item is pushed per sibling, in order, since startIndex and the bar callbacks use
    // the same index for both lists. The scope is not null here, as siblings came from it.
    for (const GalleryMediaSibling& sibling : siblings) {
        // The chat may close under the gallery: its scope is then gone and no bubble is found.
        const GalleryBubbleLookup lookup = [weakScope = vexo::weak(scope),
                                            section = sibling.section]() -> MessageAssetView* {
            return weakScope ? weakScope->findBubbleForSection(*section) : nullptr;
        };
        if (sibling.asset.type == AssetType::video) {
            args.items.push_back(
                galleryVideoItem(sibling.sourceId, sibling.asset,
                                 galleryMoreActionsFor(sibling.message, scope, environment),
                                 galleryEditFor(sibling.message, scope), lookup, environment));
        } else {
            args.items.push_back(
                galleryPhotoItem(sibling.sourceId, sibling.asset, lookup, environment));
        }
    }
    const int count = static_cast<int>(siblings.size());
    // Built anew on each call: once the chat has closed, the scope is null and reply and remove
    // drop out, while save and share remain because they need only the asset.
    args.topBarFor = [siblings, weakScope = vexo::weak(scope), environment,
                      count](int i) -> std::optional<GalleryTopBar> {
        if (i < 0 || i >= count) {
            return std::nullopt;
        }
        const Message& message = siblings[static_cast<std::size_t>(i)].message;
        // Indices start at 0 but the position shown starts at 1: index 0 of 5 gives
        // galleryPosition(1, 5).
        return GalleryTopBar{
            gallerySenderTitle(message), l10n().galleryPosition(i + 1, count),
            galleryMoreOpener(galleryMoreActionsFor(message, weakScope.get(), environment),
                              environment)};
    };
    args.footerFor = [siblings, weakScope = vexo::weak(scope),
                      count](int i) -> std::optional<GalleryFooter> {
        if (i < 0 || i >= count) {
            return std::nullopt;
        }
        const GalleryMediaSibling& sibling = siblings[static_cast<std::size_t>(i)];
        return galleryFooterFor(sibling.message, weakScope.get(),
                                sibling.asset.type == AssetType::video);
    };
    _environment.gallery->openGallery(_host, std::move(args));
}

} // namespace tovik
