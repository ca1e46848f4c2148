#include "app/shell/compose_wiring.h"

#include "app/core/platform/private_temp_root.h"
#include "app/models/assets/media_tile_state.h"
#include "app/models/composer/composer_text_controller.h"
#include "app/models/text_entities.h"
#include "app/services/outgoing_media.h"
#include "app/services/picker_drawings.h"
#include "app/services/video_export_plan.h"
#include "app/shell/tovik_media_host.h"
#include "app/widgets/editable_avatar.h"
#include "vexo/src/media/compose/compose_page.h"
#include "vexo/src/media/media_host.h"

#include <QDateTime>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <map>
#include <memory>

namespace tovik {

std::optional<proto::Text> captionWireText(const vexo::MediaCaption& caption) {
    EntityText trimmed;
    if (const auto* ours = dynamic_cast<const TovikMediaCaption*>(&caption)) {
        trimmed = TextEntities::trim(ours->controller().text(), ours->controller().entities());
    } else {
        trimmed.text = caption.text().trimmed();
    }
    if (trimmed.text.isEmpty()) {
        return std::nullopt;
    }
    proto::Text text;
    text.setText(trimmed.text);
    text.setEntities(TextEntities::toWire(trimmed.entities));
    return text;
}

std::optional<QString> storeComposeOverlay(const QByteArray& png) {
    const PrivateTempRoot root = PrivateTempRoot::open();
    const QString folder = root.folder(QStringLiteral("compose"));
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    const QString path =
        folder + QStringLiteral("/draw_%1.png").arg(QDateTime::currentMSecsSinceEpoch() * 1000);
    auto file = PrivateTempRoot::createExclusive(path);
    if (!file || file->write(png) != png.size() || !file->flush()) {
        return std::nullopt;
    }
    return path;
}

std::function<std::optional<QString>(const QByteArray& png)>
pickerOverlayStore(std::shared_ptr<PickerDrawings> drawings) {
    return [drawings = std::move(drawings)](const QByteArray& png) {
        std::optional<QString> path = storeComposeOverlay(png);
        if (path) {
            drawings->stored(*path);
        }
        return path;
    };
}

namespace {

// A camera capture: a temporary copy that the program made in its compose or camera folder.
// Other temporary copies (drops, pastes) have owners of their own.
bool isCapture(const ChatComposeItem& item) {
    return item.isTemporaryCopy && PrivateTempRoot::isCapturePath(item.path);
}

// What one compose page left on disk: the drawings it stored, and the drawings and captures
// that a queued send still reads (its export, or the upload it moves into).
struct ComposeFiles {
    std::vector<QString> drawings;
    QSet<QString> stillNeeded;
    // Whether any send was queued.
    bool sent = false;

    // The send of `item` as the page made it (`result`) is queued. A `borrowed` entry's drawing
    // is the picker's to delete, unless a send takes it.
    void queued(const ChatComposeItem& item, const vexo::ComposeResult& result, bool borrowed) {
        sent = true;
        if (result.image) {
            return; // the rendered photo goes instead
        }
        stillNeeded.insert(item.path);
        if (const auto& edit = result.videoEdit; edit && exportsVideoEdits(edit) && edit->overlay) {
            stillNeeded.insert(edit->overlay->path);
            if (borrowed && item.pickerDrawings) {
                item.pickerDrawings->takenBySend(edit->overlay->path);
            }
        }
    }

    // Once the page has gone: nothing it made stays unless a queued send still reads it. A send
    // that could not be queued reads nothing.
    void release(const std::vector<ChatComposeItem>& items) const {
        for (const QString& drawing : drawings) {
            if (!stillNeeded.contains(drawing)) {
                QFile::remove(drawing);
            }
        }
        for (const ChatComposeItem& item : items) {
            if (isCapture(item) && !stillNeeded.contains(item.path)) {
                QFile::remove(item.path);
            }
        }
    }
};

vexo::XMediaPtr mediaOfItem(const ChatComposeItem& item) {
    if (item.isVideo) {
        return std::make_shared<vexo::VideoMedia>(item.path, item.bookmark, item.name,
                                                  item.isTemporaryCopy);
    }
    return std::make_shared<vexo::ImageMedia>(item.path, item.bookmark, item.name,
                                              item.isTemporaryCopy);
}

ChatComposeItem itemOfResult(const ChatComposeItem& picked, const vexo::ComposeResult& result) {
    ChatComposeItem item = picked;
    if (result.image) {
        item.prepared = std::make_shared<const OutgoingImageFromComposite>(*result.image);
    } else if (result.videoEdit) {
        item.prepared = outgoingFromXMedia(*result.media, result.videoEdit);
    }
    if (result.caption) {
        item.caption = captionWireText(*result.caption);
    }
    return item;
}

} // namespace

QCoro::Task<bool> composeOnPage(std::vector<ChatComposeItem> items, ChatComposeSends sends) {
    vexo::XRouter* router =
        vexo::MediaHost::isInstalled() ? vexo::MediaHost::current().router() : nullptr;
    if (items.empty() || !sends.enqueue) {
        co_return false;
    }
    if (!router) {
        auto sending = sends.enqueue(std::move(items));
        const std::vector<std::optional<QString>> queued = co_await std::move(sending);
        co_return std::any_of(queued.begin(), queued.end(),
                              [](const std::optional<QString>& id) { return id.has_value(); });
    }
    // Picks of the picker come with the entries it keeps: the page borrows them, so what is
    // captioned and edited is there again when it reopens on them.
    const bool borrowed = std::all_of(items.begin(), items.end(),
                                      [](const ChatComposeItem& item) { return item.entry; });
    std::vector<vexo::XMediaPtr> media;
    std::vector<std::shared_ptr<vexo::ComposeEntry>> entries;
    for (const ChatComposeItem& item : items) {
        if (borrowed) {
            entries.push_back(item.entry);
        } else {
            media.push_back(mediaOfItem(item));
        }
    }
    auto made = std::make_shared<ComposeFiles>();
    vexo::ComposePageModel::Options options;
    options.origin = items.front().origin;
    options.entries.storeOverlay = [made](const QByteArray& png) {
        std::optional<QString> path = storeComposeOverlay(png);
        if (path) {
            made->drawings.push_back(*path);
        }
        return path;
    };
    vexo::ComposePageModel::Submit submit = [items, sends, made,
                                             borrowed](std::vector<vexo::ComposeResult> results)
        -> QCoro::Task<std::optional<vexo::ChatSendResult>> {
        std::vector<ChatComposeItem> composed;
        for (std::size_t i = 0; i < results.size() && i < items.size(); ++i) {
            composed.push_back(itemOfResult(items[i], results[i]));
        }
        // Read before the wait: the callback's captures belong to the page.
        auto bubbleFor = sends.bubbleFor;
        const std::vector<ChatComposeItem> picked = items;
        const std::shared_ptr<ComposeFiles> files = made;
        const bool lent = borrowed;
        auto sending = sends.enqueue(std::move(composed));
        const std::vector<std::optional<QString>> queued = co_await std::move(sending);
        // The page knows each new bubble by the id its tile hides under, in result order.
        std::vector<std::optional<QString>> ids;
        auto clientIdOf = std::make_shared<std::map<QString, QString>>();
        for (std::size_t i = 0; i < queued.size() && i < results.size(); ++i) {
            if (!queued[i]) {
                ids.emplace_back();
                continue;
            }
            const QString hideId = sentMediaHideId(*queued[i]);
            ids.emplace_back(hideId);
            clientIdOf->emplace(hideId, *queued[i]);
            files->queued(picked[i], results[i], lent);
        }
        auto sourceFor = [bubbleFor, clientIdOf](const QString& id) -> std::optional<QRectF> {
            const auto found = clientIdOf->find(id);
            return found != clientIdOf->end() && bubbleFor ? bubbleFor(found->second)
                                                           : std::nullopt;
        };
        co_return vexo::ChatSendResult{std::move(ids), std::move(sourceFor)};
    };
    // Borrowed entries keep their drawings with the picker, for when the page opens on them again.
    auto page = borrowed ? std::make_shared<vexo::ComposePage>(
                               std::move(entries), std::move(submit), std::move(options))
                         : std::make_shared<vexo::ComposePage>(std::move(media), std::move(submit),
                                                               std::move(options));
    auto pushed = router->push(page);
    const auto results = co_await std::move(pushed);
    made->release(items);
    co_return results.has_value() && made->sent;
}

QCoro::Task<std::optional<QByteArray>>
composeAvatarOnPage(vexo::PickedItem pick, std::shared_ptr<const vexo::ComposeOrigin> origin,
                    std::function<std::optional<QRectF>()> landing,
                    std::function<void()> confirmed) {
    vexo::XRouter* router =
        vexo::MediaHost::isInstalled() ? vexo::MediaHost::current().router() : nullptr;
    const auto media = std::make_shared<vexo::ImageMedia>(pick.path);
    if (!router) {
        if (confirmed) {
            confirmed();
        }
        vexo::ComposeResult plain;
        plain.media = media;
        co_return co_await plain.resolveImageBytes();
    }
    vexo::ComposePageModel::Options options;
    options.purpose = vexo::ComposePurpose::avatar;
    options.maxImageExtent = kAvatarMaxExtent;
    options.origin = std::move(origin);
    vexo::ComposePageModel::Submit submit =
        [landing, confirmed](
            std::vector<vexo::ComposeResult>) -> QCoro::Task<std::optional<vexo::ChatSendResult>> {
        // Read before anything runs: the callback's captures belong to the page.
        auto lands = landing;
        if (auto confirming = confirmed) {
            confirming();
        }
        co_return vexo::ChatSendResult{{EditableAvatar::landingHideId()}, [lands](const QString&) {
                                           return lands ? lands() : std::nullopt;
                                       }};
    };
    // The picker lends its entry: a crop made before Back is there again when the page reopens.
    auto page = pick.entry
                    ? std::make_shared<vexo::ComposePage>(
                          std::vector<std::shared_ptr<vexo::ComposeEntry>>{pick.entry},
                          std::move(submit), std::move(options))
                    : std::make_shared<vexo::ComposePage>(std::vector<vexo::XMediaPtr>{media},
                                                          std::move(submit), std::move(options));
    auto pushed = router->push(page);
    const auto results = co_await std::move(pushed);
    if (!results || results->empty()) {
        co_return std::nullopt;
    }
    co_return co_await results->front().resolveImageBytes();
}

} // namespace tovik
