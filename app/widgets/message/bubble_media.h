#pragma once

#include "app/models/asset.h"
#include "app/models/message_view/bubble_foreground.h"
#include "app/models/message_view/bubble_layout.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>

class QPainter;

namespace tovik {

// What a bubble shows for its message's asset: measured within a maximum width and painted into
// the rectangle and corners the bubble gives it. The media views (photos, videos, file cards)
// plug in here; until then a placeholder stands in.
class BubbleMedia {
public:
    virtual ~BubbleMedia() = default;
    virtual QSizeF measure(double maxWidth) const = 0;
    virtual void paint(QPainter& painter, const QRectF& rect, const BubbleCorners& corners,
                       const BubbleForeground& foreground) const = 0;
};

// A plain rectangle of the asset's proportions (photos, videos) or of a file card's size, with
// the asset's glyph in the middle.
class PlaceholderMedia final : public BubbleMedia {
public:
    static constexpr QSizeF kFileCardSize{240, 56};

    // `intrinsic`: the picture's size; a file card's size for files.
    PlaceholderMedia(AssetType type, QSizeF intrinsic, QString name = {});
    static std::unique_ptr<BubbleMedia> forAsset(const Asset& asset);

    QSizeF measure(double maxWidth) const override;
    void paint(QPainter& painter, const QRectF& rect, const BubbleCorners& corners,
               const BubbleForeground& foreground) const override;

private:
    AssetType _type;
    QSizeF _intrinsic;
    QString _name;
};

} // namespace tovik
