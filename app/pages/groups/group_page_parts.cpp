/*
 * Builds the tiles, avatars and rows that show people on group pages, and wraps a page column in a
 * scrolling body. Member tiles and the more tile both pass through `tileWith`, which stacks a top
 * widget over a one-line caption in a pressable of fixed width, so they line up side by side.
 * Avatars of people come from `personAvatarOf`, with or without a user record at hand. Tiles and
 * contact rows carry object names, with the uid in them where they stand for one person.
 */
#include "app/pages/groups/group_page_parts.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/core/records/record_extensions.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/image_providers.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/pressable.h"
#include "app/widgets/select_row.h"
#include "app/widgets/tags.h"
#include "app/widgets/text_label.h"
#include "app/widgets/theme_palette.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tovik {
namespace {

constexpr int kGroupTileWidth = 56;
// Shared by the member avatar and the more box, so the captions of neighbouring tiles start at the
// same height. In a 56 px tile it leaves 6 px on each side.
constexpr double kGroupTileAvatar = 44;

// The 44 px box of the more tile: "+K" or an icon on the fill colour in the avatar's outline.
class MoreMembersBox final : public QWidget {
public:
    explicit MoreMembersBox(int more) : _more(more) {
        setFixedSize(int(kGroupTileAvatar), int(kGroupTileAvatar));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Read at each paint instead of being kept in a field, so a repaint after a palette change
        // takes the new colours.
        const auto& palette = designColors().palette();
        painter.fillPath(TovikAvatar::shape(kGroupTileAvatar), palette.fill);
        painter.setPen(palette.textSecondary);
        if (_more > 0) {
            painter.setFont(designText().badgeText.font());
            painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("+%1").arg(_more));
        } else {
            // Taking 12 px off each side of the 44 px box leaves a centred 20 px square for the
            // icon.
            icons().paint(painter, DesignIcons::add, QRectF(rect()).adjusted(12, 12, -12, -12),
                          palette.textSecondary);
        }
    }

private:
    int _more;
};

// The layout makes `top` a child of the tile's content, so the caller gives it up. The returned
// tile has no parent yet and must be placed by the caller.
QWidget* tileWith(QWidget* top, Phrase caption, std::function<void()> onTap) {
    auto* tile = new Pressable;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(top, 0, Qt::AlignHCenter);
    // The colour goes in as a function, so it is looked up when the label asks for it and is not
    // fixed at construction.
    auto* label = new TextLabel(std::move(caption), designText().caption,
                                [] { return designColors().palette().textPrimary; });
    label->setAlignment(Qt::AlignHCenter);
    // One line: a long or two-word name is cut with an ellipsis, never wrapped under the tile.
    label->setMaxLines(1);
    label->setObjectName(QStringLiteral("tile-caption"));
    column->addWidget(label);
    tile->setContent(content);
    tile->setFixedWidth(kGroupTileWidth);
    tile->setOnTap(std::move(onTap));
    return tile;
}

} // namespace

PageScrollBody* groupScrollBody(QWidget* column, int maxWidth) {
    return new PageScrollBody(column, {.maxWidth = maxWidth, .margins = QMargins(0, 0, 0, 32)});
}

TovikAvatar* personAvatarOf(const proto::User* user, std::int64_t uid, const QString& name,
                            double side) {
    // With a null `user` the image is null as well, and the name and uid from the arguments are
    // what the avatar has left to work with.
    return new TovikAvatar({.side = side,
                            .name = name,
                            .uid = uid,
                            .brandMark = proto::isBot(user),
                            .image = user ? remoteImageOf(proto::avatarFile(*user)) : nullptr});
}

QWidget* memberTileOf(const GroupMemberShown& member, std::function<void()> onTap) {
    auto* avatar = personAvatarOf(member.user, member.uid, member.name, kGroupTileAvatar);
    QWidget* tile = tileWith(avatar, Phrase(member.name), std::move(onTap));
    tile->setObjectName(QStringLiteral("member-tile-%1").arg(member.uid));
    return tile;
}

QWidget* moreMembersTile(int more, std::function<void()> onTap) {
    // The caption is handed over as a member of `AppLocalizations`, not as finished text, while a
    // member's name is a fixed phrase.
    QWidget* tile =
        tileWith(new MoreMembersBox(more), &AppLocalizations::moreMembersLabel, std::move(onTap));
    tile->setObjectName(QStringLiteral("member-more"));
    return tile;
}

QWidget* contactChoiceRow(const proto::User& user, bool selected, std::function<void()> onTap) {
    auto* avatar = personAvatarOf(&user, user.uid(), user.nickname(), 44);
    // A null trailing widget means the row shows no tag after the nickname.
    QWidget* trailing = proto::isAdmin(&user) ? new OfficialTag(l10n()) : nullptr;
    auto* row = new SelectRow(avatar, user.nickname(), trailing, selected, std::move(onTap), 14.0);
    row->setObjectName(QStringLiteral("contact-choice-%1").arg(user.uid()));
    return row;
}

} // namespace tovik
