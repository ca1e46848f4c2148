/*
 * Stands in for an account in tests, answering lookups from public maps that a test fills
 * beforehand, and builds group and one-to-one dialogs. Whatever was not put in comes back as null
 * or nullopt, so the unknown case needs no setup.
 */
#pragma once

#include "app/models/system_lines.h"

#include <map>
#include <utility>

namespace tovik::test {

// An account that knows a few users and the previews of a few pinned messages.
class FakeAccount : public AccountView {
public:
    std::optional<std::int64_t> own = 1;
    std::map<std::int64_t, proto::User> users;
    // Keyed by dialog id and message id; absent entries are not at hand.
    std::map<std::pair<QString, std::int64_t>, QString> pinned;

    void addUser(std::int64_t uid, const QString& nickname,
                 proto::UserType type = proto::UserType::normal) {
        proto::User user;
        // The uid is narrowed to 32 bits here while the map key keeps all 64, so test uids should
        // fit in 32.
        user.setUid(static_cast<std::int32_t>(uid));
        user.setNickname(nickname);
        user.setType(type);
        users[uid] = user;
    }

    std::optional<std::int64_t> ownUid() const override { return own; }
    // The pointer leads into the map: adding other users leaves it valid, erasing this one does
    // not.
    const proto::User* knownUser(std::int64_t uid) const override {
        const auto found = users.find(uid);
        return found == users.end() ? nullptr : &found->second;
    }
    std::optional<QString> pinnedPreview(const QString& dialogId, std::int64_t messageId,
                                         const AppLocalizations&) const override {
        const auto found = pinned.find({dialogId, messageId});
        if (found == pinned.end()) {
            return std::nullopt;
        }
        return found->second;
    }
};

// Id and target carry the same number: 7 gives "G-7".
inline proto::Dialog groupDialog(std::int32_t gid) {
    proto::Dialog dialog;
    dialog.setDialogId(QStringLiteral("G-%1").arg(gid));
    dialog.setTarget(proto::DialogTargetGid{gid});
    return dialog;
}

inline proto::Dialog p2pDialog(std::int32_t peer) {
    proto::Dialog dialog;
    dialog.setDialogId(QStringLiteral("p-%1").arg(peer));
    dialog.setTarget(proto::DialogTargetUid{peer});
    return dialog;
}

} // namespace tovik::test
