#pragma once

#include "shared/proto/messages/common_data.h"
#include "shared/proto/messages/message_content.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// Small questions every screen asks of the protocol records. They keep no state and change their
// records only where a getter stores its default (and `resolveGroupId`, by design).
namespace proto {

// Dialog targets.
bool isGroup(const Dialog& dialog);
bool isP2p(const Dialog& dialog);
std::optional<std::int64_t> avatarId(const Dialog& dialog);
// Gives a group target to a dialog whose id names a group and that has no group target yet.
void resolveGroupId(Dialog& dialog);
// The gid that a dialog id "G-<n>" names (sign, surrounding blanks and a 0x form accepted);
// nothing for other ids and for values of 0 or below.
std::optional<std::int64_t> gidFromDialogId(const QString& dialogId);

// Users; an absent user is allowed.
bool isBot(const User* user);
bool isAdmin(const User* user);
// The nickname, else "User <uid>"; the username is never shown as a name.
QString displayName(const User* user, std::int64_t uid);

// The low-resolution avatar file, without creating an avatar by asking.
std::optional<FileInfo> avatarFile(const User& user);
std::optional<FileInfo> avatarFile(const Group& group);

// Where the account's known groups and users are looked up; the account session provides it.
class KnownPeople {
public:
    virtual ~KnownPeople() = default;
    virtual const Group* knownGroup(std::int64_t gid) const = 0;
    virtual const User* knownUser(std::int64_t uid) const = 0;
};

std::optional<FileInfo> dialogAvatarFile(const KnownPeople& people, const Dialog& dialog);

// The content of a stored message; nothing when the bytes do not decode.
std::optional<Content> contentOf(const QByteArray& bytes);

} // namespace proto
