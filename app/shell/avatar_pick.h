#pragma once

// An avatar chosen on the media picker and framed on the compose page over it.

#include "app/pages/settings/settings_account.h"

#include <QByteArray>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace tovik {

// What an avatar may start from: a larger file is refused before it is read, and a file of
// another type is passed over (empty `types`: any picture).
struct AvatarPickRules {
    qint64 maxBytes = 0;
    QStringList types;
};

// A picked file larger than the rules allow.
class AvatarTooLarge : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The picker of one picture, whose pick opens the compose page over it: Back on the page returns
// to the picker with the picture still selected, Confirm closes both as the picture flies to
// `hooks.landing`. The avatar's PNG, or none when the user closed the picker or picked a file of
// a type the rules pass over; throws `AvatarTooLarge` for a file past `rules.maxBytes`. A photo
// taken for it is deleted once the avatar is made or given up.
QCoro::Task<std::optional<QByteArray>> chooseAvatarOnPicker(AvatarPickRules rules,
                                                            AvatarComposeHooks hooks);

} // namespace tovik
