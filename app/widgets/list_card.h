#pragma once

#include "app/widgets/avatar.h"
#include "app/widgets/pressable.h"
#include "app/widgets/tags.h"
#include "app/widgets/text_block.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

namespace tovik {

// A person, group or chat as a list row: the avatar, the name with its bot or official mark,
// an optional subtitle and an optional trailing part. With a menu callback a long press (at
// the card's centre) and a secondary click (at the pointer) open the menu, in window
// coordinates. Names are shown as plain text.
class ListCard final : public Pressable {
    Q_OBJECT

public:
    struct Settings {
        std::optional<std::int64_t> uid;
        double avatarSide = 44;
        QString title;
        bool official = false;
        bool bot = false;
        bool avatarBrandMark = false;
        std::optional<proto::FileInfo> avatarFile;
        QString subtitle;
        QWidget* subtitleAvatar = nullptr; // owned by the card
        TextStyle subtitleStyle;
        QWidget* trailing = nullptr; // owned by the card
        double verticalPadding = 10;
        double avatarGap = 12;
        bool divider = false;
        bool selected = false;
        std::function<void()> onTap;
        std::function<void(QPoint)> onMenu;
    };

    static constexpr double kSidePadding = 14;

    explicit ListCard(Settings settings, QWidget* parent = nullptr);
    ~ListCard() override;

    TovikAvatar& avatar() const { return *_avatar; }
    Tag* tag() const { return _tag; }

protected:
    QSizeF visualSizeHint() const override;
    // Narrower than the name: the name ends in an ellipsis.
    QSizeF visualMinimumSize() const override;
    void paintContent(QPainter& painter, const QRectF& visual) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void place();
    void applyTag();
    double textLeft() const;
    double textRight() const;
    double contentHeight() const;

    Settings _settings;
    TextBlock _title;
    TextBlock _subtitle;
    QPointer<TovikAvatar> _avatar;
    QPointer<Tag> _tag;
    vexo::Dispose _languageLifetime;
};

} // namespace tovik
