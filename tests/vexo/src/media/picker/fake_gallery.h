#pragma once

#include "tests/support/file_bytes.h"
#include "vexo/src/async/promise.h"
#include "vexo/src/gallery/x_gallery.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <functional>
#include <optional>
#include <vector>

namespace vexo::test {

inline XAsset photo(int index) {
    return {QStringLiteral("p%1").arg(index), XAssetKind::image, {}, 4, 3};
}

inline std::vector<XAsset> photos(int from, int count) {
    std::vector<XAsset> listed;
    for (int i = from; i < from + count; ++i) {
        listed.push_back(photo(i));
    }
    return listed;
}

// The library as a script: answers at once unless a call is held, logs what was asked, and
// fires change events when told.
class FakeGallery final : public XGalleryBackend {
public:
    QCoro::Task<XGalleryPermission> permission() override { co_return granted; }
    QCoro::Task<XGalleryPermission> requestPermission() override {
        ++requests;
        co_return granted;
    }
    QCoro::Task<void> openSettings() override {
        ++settingsOpened;
        co_return;
    }
    QCoro::Task<void> presentLimitedLibraryPicker() override {
        ++limitedPickerShown;
        co_return;
    }
    QCoro::Task<std::vector<XAlbum>> albums(std::optional<XAssetKind>) override {
        // A copy: g++ 12 moves a member named by co_return, which would empty the list.
        std::vector<XAlbum> listed = albumList;
        co_return listed;
    }
    QCoro::Task<std::vector<XAsset>> assets(std::optional<QString> albumId,
                                            std::optional<XAssetKind>) override {
        asked.push_back(albumId.value_or(QStringLiteral("-")));
        if (holdAssets) {
            Promise<std::vector<XAsset>> answer;
            heldAssets.push_back(answer);
            co_return co_await answer.result();
        }
        std::vector<XAsset> listed = listing;
        co_return listed;
    }
    // A square JPEG of sizePx, as the library's are: a landscape in one hue per asset, a sun
    // above a hill, so that a picture shows whether a tile shows all of it.
    QCoro::Task<XAssetThumbnail> thumbnail(QString assetId, int sizePx) override {
        QImage image(sizePx, sizePx, QImage::Format_RGB32);
        const int hue = int(qHash(assetId) % 360);
        image.fill(QColor::fromHsv(hue, 90, 230));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromHsv((hue + 40) % 360, 60, 255));
        painter.drawEllipse(QPointF(sizePx * 0.7, sizePx * 0.3), sizePx * 0.14, sizePx * 0.14);
        painter.setBrush(QColor::fromHsv(hue, 160, 150));
        painter.drawEllipse(QRectF(-sizePx * 0.3, sizePx * 0.6, sizePx * 1.6, sizePx * 0.9));
        painter.end();
        co_return XAssetThumbnail{tovik::test::encodedImage(image, "JPEG", 85), image.width(),
                                  image.height()};
    }
    QCoro::Task<QString> resolveFile(QString assetId) override {
        if (holdFiles) {
            const Promise<void> release = *holdFiles;
            co_await release.result();
        }
        co_return QStringLiteral("/pictures/") + assetId + QStringLiteral(".jpg");
    }
    EventSubscription libraryChanges(std::function<void()> changed) override {
        onChange = std::move(changed);
        return EventSubscription([this] { onChange = {}; });
    }

    XGalleryPermission granted = XGalleryPermission::granted;
    int requests = 0;
    int limitedPickerShown = 0;
    int settingsOpened = 0;
    std::vector<XAsset> listing = photos(0, 5);
    std::vector<XAlbum> albumList{{"recents", "Recents", 5}, {"trip", "Trip", 2}};
    std::vector<QString> asked;
    bool holdAssets = false;
    std::vector<Promise<std::vector<XAsset>>> heldAssets;
    std::optional<Promise<void>> holdFiles;
    std::function<void()> onChange;
};

} // namespace vexo::test
