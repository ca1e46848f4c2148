#include "app/shell/compose_wiring.h"

#include "app/core/platform/private_temp_root.h"
#include "app/models/composer/composer_text_controller.h"
#include "app/models/text_entities.h"
#include "app/services/outgoing_media.h"
#include "app/shell/tovik_media_host.h"
#include "vexo/src/media/compose/compose_page.h"
#include "vexo/src/media/media_host.h"

#include <QDateTime>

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

namespace {

vexo::XMediaPtr mediaOfItem(const ChatComposeItem& item) {
    if (item.isVideo) {
        return std::make_shared<vexo::VideoMedia>(item.path, std::nullopt, item.name,
                                                  item.isTemporaryCopy);
    }
    return std::make_shared<vexo::ImageMedia>(item.path, std::nullopt, item.name,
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
    std::vector<vexo::XMediaPtr> media;
    for (const ChatComposeItem& item : items) {
        media.push_back(mediaOfItem(item));
    }
    vexo::ComposePageModel::Options options;
    options.entries.storeOverlay = storeComposeOverlay;
    auto page = std::make_shared<vexo::ComposePage>(
        std::move(media),
        [items, sends](std::vector<vexo::ComposeResult> results)
            -> QCoro::Task<std::optional<vexo::ChatSendResult>> {
            std::vector<ChatComposeItem> composed;
            for (std::size_t i = 0; i < results.size() && i < items.size(); ++i) {
                composed.push_back(itemOfResult(items[i], results[i]));
            }
            // Read before the wait: the callback's captures belong to the page.
            auto bubbleFor = sends.bubbleFor;
            auto sending = sends.enqueue(std::move(composed));
            std::vector<QString> ids = co_await std::move(sending);
            co_return vexo::ChatSendResult{std::move(ids), std::move(bubbleFor)};
        },
        std::move(options));
    auto pushed = router->push(page);
    const auto results = co_await std::move(pushed);
    co_return results.has_value();
}

QCoro::Task<std::optional<QByteArray>> composeAvatarOnPage(QString path) {
    vexo::XRouter* router =
        vexo::MediaHost::isInstalled() ? vexo::MediaHost::current().router() : nullptr;
    const auto media = std::make_shared<vexo::ImageMedia>(path);
    if (!router) {
        vexo::ComposeResult plain;
        plain.media = media;
        co_return co_await plain.resolveImageBytes();
    }
    vexo::ComposePageModel::Options options;
    options.purpose = vexo::ComposePurpose::avatar;
    options.maxImageExtent = kAvatarMaxExtent;
    auto page = std::make_shared<vexo::ComposePage>(
        std::vector<vexo::XMediaPtr>{media},
        [](std::vector<vexo::ComposeResult>) -> QCoro::Task<std::optional<vexo::ChatSendResult>> {
            co_return vexo::ChatSendResult{{QStringLiteral("profile-avatar")}, {}};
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
