#pragma once

#include "app/models/asset.h"
#include "app/models/message_view/bubble_foreground.h"
#include "app/models/message_view/bubble_layout.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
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

    // Interactive media: a left-button tap at `point`, relative to the media's top-left corner,
    // and whether the pointer over `point` shows the hand. Plain media take no taps.
    virtual void tap(QPointF point) { Q_UNUSED(point); }
    virtual bool clickableAt(QPointF point) const {
        Q_UNUSED(point);
        return false;
    }
    // Media that change by themselves (a transfer's progress, a decoded picture) call this to be
    // painted again; the bubble's host sets it.
    void setOnChange(std::function<void()> onChange) { _onChange = std::move(onChange); }

protected:
    void changed() const {
        if (_onChange) {
            _onChange();
        }
    }

private:
    std::function<void()> _onChange;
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
