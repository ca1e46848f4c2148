/*
 * Builds two unparented widgets for the people pages, which the caller must place in a layout or
 * body so that they gain an owner.
 */
#include "app/pages/people/people_page_parts.h"

#include "app/core/design/design_colors.h"
#include "app/core/records/record_extensions.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/page_scroll_body.h"
#include "app/widgets/tags.h"
#include "app/widgets/text_label.h"

#include <QHBoxLayout>

namespace tovik {

PageScrollBody* peopleScrollBody(QWidget* column) {
    return new PageScrollBody(column, {.maxWidth = 560});
}

QWidget* nameWithMark(const proto::User& user, const TextStyle& style) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* name =
        new TextLabel(user.nickname(), style, [] { return designColors().palette().textPrimary; });
    name->setObjectName(QStringLiteral("person-name"));
    layout->addWidget(name);
    // The bot test comes first, so a user who is both a bot and an admin gets only the bot tag.
    if (proto::isBot(&user)) {
        layout->addWidget(new BotTag(l10n()));
    } else if (proto::isAdmin(&user)) {
        layout->addWidget(new OfficialTag(l10n()));
    }
    // Takes the spare width, keeping the tag 6 pixels after the name.
    layout->addStretch(1);
    return row;
}

} // namespace tovik
