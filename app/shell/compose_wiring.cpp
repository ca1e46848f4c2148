#include "app/shell/compose_wiring.h"

#include "app/core/platform/private_temp_root.h"
#include "app/models/composer/composer_text_controller.h"
#include "app/models/text_entities.h"
#include "app/services/outgoing_media.h"
#include "app/services/picker_drawings.h"
#include "app/services/video_export_plan.h"
#include "app/shell/tovik_media_host.h"
#include "vexo/src/media/compose/compose_page.h"
#include "vexo/src/media/media_host.h"

#include <QDateTime>
#include <QFile>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>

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

// What one compose page left on disk: the drawings it stored, the drawings and captures that
// went out with a send and are still needed, and the captures sent as rendered photos.
struct ComposeFiles {
    std::vector<QString> drawings;
    QSet<QString> stillNeeded;
    QSet<QString> rendered;

    // Once the page has gone: nothing it made stays unless a send still reads it.
    void release(const std::vector<ChatComposeItem>& items, bool sent) const {
        for (const QString& drawing : drawings) {
            if (!stillNeeded.contains(drawing)) {
                QFile::remove(drawing);
            }
        }
        for (const ChatComposeItem& item : items) {
            // A capture sent as it is was moved into the upload; one whose edits are exported
            // is read by the export.
            const bool used =
                sent && (stillNeeded.contains(item.path) || !rendered.contains(item.path));
            if (isCapture(item) && !used) {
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
        co_await std::move(sending);
        co_return true;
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
            if (results[i].image) {
                made->rendered.insert(items[i].path);
            }
            if (const auto& edit = results[i].videoEdit; edit && exportsVideoEdits(edit)) {
                made->stillNeeded.insert(items[i].path);
                if (edit->overlay) {
                    made->stillNeeded.insert(edit->overlay->path);
                    // A borrowed entry's drawing is the picker's to delete, unless sent.
                    if (borrowed && items[i].pickerDrawings) {
                        items[i].pickerDrawings->takenBySend(edit->overlay->path);
                    }
                }
            }
        }
        // Read before the wait: the callback's captures belong to the page.
        auto bubbleFor = sends.bubbleFor;
        auto sending = sends.enqueue(std::move(composed));
        std::vector<QString> ids = co_await std::move(sending);
        co_return vexo::ChatSendResult{std::move(ids), std::move(bubbleFor)};
    };
    // Borrowed entries keep their drawings with the picker, for when the page opens on them again.
    auto page = borrowed ? std::make_shared<vexo::ComposePage>(
                               std::move(entries), std::move(submit), std::move(options))
                         : std::make_shared<vexo::ComposePage>(std::move(media), std::move(submit),
                                                               std::move(options));
    auto pushed = router->push(page);
    const auto results = co_await std::move(pushed);
    made->release(items, results.has_value());
    co_return results.has_value();
}

QCoro::Task<std::optional<QByteArray>>
composeAvatarOnPage(QString path, std::function<std::optional<QRectF>()> landing,
                    std::function<void()> confirmed) {
    // A photo from the camera is read by nobody once the avatar is made or given up.
    const auto forgetCapture = qScopeGuard([path] {
        if (PrivateTempRoot::isCapturePath(path)) {
            QFile::remove(path);
        }
    });
    vexo::XRouter* router =
        vexo::MediaHost::isInstalled() ? vexo::MediaHost::current().router() : nullptr;
    const auto media = std::make_shared<vexo::ImageMedia>(path);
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
    auto page = std::make_shared<vexo::ComposePage>(
        std::vector<vexo::XMediaPtr>{media},
        [landing, confirmed](
            std::vector<vexo::ComposeResult>) -> QCoro::Task<std::optional<vexo::ChatSendResult>> {
            // Read before anything runs: the callback's captures belong to the page.
            auto lands = landing;
            if (auto confirming = confirmed) {
                confirming();
            }
            co_return vexo::ChatSendResult{
                {QStringLiteral("profile-avatar")},
                [lands](const QString&) { return lands ? lands() : std::nullopt; }};
        },
        std::move(options));
    auto pushed = router->push(page);
    const auto results = co_await std::move(pushed);
    if (!results || results->empty()) {
        co_return std::nullopt;
    }
    co_return co_await results->front().resolveImageBytes();
}

} // namespace tovik
