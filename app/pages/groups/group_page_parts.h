#pragma once

#include "app/pages/groups/group_detail_view_model.h"
#include "app/widgets/avatar.h"
#include "app/widgets/page_scroll_body.h"

#include <QString>

#include <functional>

class QWidget;

namespace tovik {

// The scrolling body of a group page: `column` from the top, under the page header, at most
// `maxWidth` wide, on the page colour.
PageScrollBody* groupScrollBody(QWidget* column, int maxWidth = 640);

// The avatar of a user the account may or may not know.
TovikAvatar* personAvatarOf(const proto::User* user, std::int64_t uid, const QString& name,
                            double side);

// A member tile of the detail page's preview: the avatar and the name under it.
QWidget* memberTileOf(const GroupMemberShown& member, std::function<void()> onTap);
// The tile after the preview: "+K" for the members not shown, an icon for `more` 0.
QWidget* moreMembersTile(int more, std::function<void()> onTap);
// A contact to choose for a group: avatar, nickname with its official mark, the check circle.
QWidget* contactChoiceRow(const proto::User& user, bool selected, std::function<void()> onTap);

} // namespace tovik
