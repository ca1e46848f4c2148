#include "app/shell/avatar_pick.h"

#include "app/core/platform/picked_picture.h"
#include "app/shell/compose_wiring.h"
#include "app/shell/media_picker_wiring.h"
#include "vexo/src/async/promise.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/navi/screen_future.h"

#include <QFileInfo>
#include <QMimeDatabase>

#include <exception>
#include <utility>

namespace tovik {
namespace {

enum class AvatarFileCheck { usable, passedOver, tooLarge };

AvatarFileCheck checkAvatarFile(const QString& path, const AvatarPickRules& rules) {
    if (!rules.types.isEmpty()) {
        const QString type =
            QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent).name();
        if (!rules.types.contains(type)) {
            return AvatarFileCheck::passedOver;
        }
    }
    return QFileInfo(path).size() > rules.maxBytes ? AvatarFileCheck::tooLarge
                                                   : AvatarFileCheck::usable;
}

using AvatarPromise = vexo::Promise<std::optional<QByteArray>>;

// A picker closed without an avatar made ends the pick with none.
QCoro::Task<void> endWithPicker(vexo::ScreenFuture<bool> picker, AvatarPromise avatar) {
    co_await picker;
    avatar.complete(std::nullopt);
}

} // namespace

QCoro::Task<std::optional<QByteArray>> chooseAvatarOnPicker(AvatarPickRules rules,
                                                            AvatarComposeHooks hooks) {
    // Settled as soon as the avatar is made, while the picker still slides away: its picture
    // shows where it landed at once.
    AvatarPromise avatar;
    MediaPickRequest request;
    request.maxSelection = 1;
    request.filter = vexo::XAssetKind::image;
    request.onPicked = [avatar, rules, hooks](vexo::PickedMedia media) -> QCoro::Task<bool> {
        if (media.items.empty()) {
            co_return false;
        }
        // Read before the wait: the handler's captures belong to the picker.
        AvatarPromise made = avatar;
        const AvatarComposeHooks on = hooks;
        const vexo::PickedItem item = media.items.front();
        // A photo taken for the avatar is deleted here once the pick ends, made or given up.
        std::optional<PickedPicture> taken;
        if (item.isTemporaryCopy) {
            taken.emplace(item.path);
        }
        switch (checkAvatarFile(item.path, rules)) {
        case AvatarFileCheck::usable:
            break;
        case AvatarFileCheck::passedOver:
            made.complete(std::nullopt);
            co_return true;
        case AvatarFileCheck::tooLarge:
            made.fail(std::make_exception_ptr(
                AvatarTooLarge("the picture is larger than an avatar may start from")));
            co_return true;
        }
        try {
            auto composing = composeAvatarOnPage(item, media.origin, on.landing, on.confirmed);
            std::optional<QByteArray> bytes = co_await std::move(composing);
            if (!bytes) {
                // Back on the page: the picker again, with the picture still selected.
                co_return false;
            }
            made.complete(std::move(bytes));
        } catch (...) {
            made.fail(std::current_exception());
        }
        co_return true;
    };
    vexo::detach(endWithPicker(openMediaPicker(std::move(request)), avatar));
    co_return co_await avatar.result();
}

} // namespace tovik
