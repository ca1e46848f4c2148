#pragma once

#include "app/core/design/design_text.h"
#include "shared/proto/messages/common_data.h"

#include <QSizeF>

class QWidget;

namespace tovik {

class PageScrollBody;

// The modal size of the profile and add-friend forms on wide windows.
inline constexpr QSizeF kPeopleFormSize{480, 600};

// The scrolling body of a people form, its column kept to a readable width.
PageScrollBody* peopleScrollBody(QWidget* column);

// A user's name with the bot or official mark after it.
QWidget* nameWithMark(const proto::User& user, const TextStyle& style);

} // namespace tovik
