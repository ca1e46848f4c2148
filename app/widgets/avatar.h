#pragma once

#include "app/widgets/image_providers.h"
#include "app/widgets/image_slot.h"

#include <QPainterPath>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace tovik {

// The one avatar of the application: the account's picture, or while it loads, when it fails
// and when there is none, a tile in the account's colour with the initials of the name (the
// brand mark for bots and for accounts without a uid).
class TovikAvatar final : public QWidget {
    Q_OBJECT

public:
    struct Settings {
        double side = 40;
        QString name;
        bool circle = false;
        std::optional<std::int64_t> uid;
        bool brandMark = false;
        // Usually `remoteImageOf` of the account's avatar record.
        ImageProviderPtr image;
    };

    explicit TovikAvatar(Settings settings, QWidget* parent = nullptr);
    ~TovikAvatar() override;

    // One or two initials of the first two words, upper-cased; only the first character when
    // the name starts with a Han character; "?" for a blank name.
    static QString initials(const QString& name);
    // The rounded superellipse outline of an avatar of `side`.
    static QPainterPath shape(double side);

    const Settings& settings() const { return _settings; }
    void setName(const QString& name);
    void setImage(ImageProviderPtr image);
    bool showsPicture() const { return !_slot.image().isNull(); }
    // The provider the picture is fetched through: decoded at the avatar's size in device
    // pixels.
    const ImageProviderPtr& shownProvider() const { return _slot.provider(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPainterPath outline() const;
    void paintTile(QPainter& painter) const;
    void requestImage();

    Settings _settings;
    ImageSlot _slot;
};

} // namespace tovik
