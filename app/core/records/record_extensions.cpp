/*
 * Answers small questions about dialog, user and group records: what a dialog points at, which
 * avatar it shows, and what its content bytes decode to. Ids count only when positive, and missing
 * or malformed input gives an empty optional or false instead of an error. resolveGroupId is the
 * one function that changes its argument.
 */
#include "app/core/records/record_extensions.h"

#include "shared/net/format_exception.h"

#include <limits>

namespace proto {
namespace {

// Accepts surrounding spaces, one sign and a hexadecimal prefix: " -0x10 " gives -16. The
// magnitude is parsed without its sign, so the lowest 64-bit value overflows and gives nothing.
std::optional<std::int64_t> parseInteger(QString text) {
    text = text.trimmed();
    bool negative = false;
    if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) {
        negative = text.front() == QLatin1Char('-');
        text.remove(0, 1);
    }
    int base = 10;
    if (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X"))) {
        base = 16;
        text.remove(0, 2);
    }
    // toLongLong would accept a sign itself, so a second one, as in "--5", has to be refused here.
    if (text.isEmpty() || text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-')) {
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, base);
    if (!ok) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

template <typename Record> std::optional<FileInfo> lowResFile(const Record& record) {
    // Presence through the raw fields: asking must not store an empty avatar.
    if (!record.hasAvatar() || !record.avatar().hasLoRes() || !record.avatar().loRes().hasFile()) {
        return std::nullopt;
    }
    return record.avatar().loRes().file();
}

} // namespace

bool isGroup(const Dialog& dialog) {
    const auto* gid = std::get_if<DialogTargetGid>(&dialog.target());
    return gid && gid->gid > 0;
}

bool isP2p(const Dialog& dialog) {
    const auto* uid = std::get_if<DialogTargetUid>(&dialog.target());
    return uid && uid->uid > 0;
}

std::optional<std::int64_t> avatarId(const Dialog& dialog) {
    // std::get cannot throw in either branch, as the test before it has proved which alternative
    // the target holds.
    if (isGroup(dialog)) {
        return std::get<DialogTargetGid>(dialog.target()).gid;
    }
    if (isP2p(dialog)) {
        return std::get<DialogTargetUid>(dialog.target()).uid;
    }
    return std::nullopt;
}

void resolveGroupId(Dialog& dialog) {
    // A group target already set is kept, whatever its number; another kind of target is replaced
    // when the id names a group. "G-2147483647" is still taken, while "G-2147483648" leaves the
    // target as it was.
    if (std::holds_alternative<DialogTargetGid>(dialog.target())) {
        return;
    }
    const auto gid = gidFromDialogId(dialog.dialogId());
    // The target holds 32 bits; a larger number names no group the service could have made.
    if (gid && *gid <= std::numeric_limits<std::int32_t>::max()) {
        dialog.setTarget(DialogTargetGid{static_cast<std::int32_t>(*gid)});
    }
}

std::optional<std::int64_t> gidFromDialogId(const QString& dialogId) {
    if (!dialogId.startsWith(QLatin1String("G-"))) {
        return std::nullopt;
    }
    // "G-42" gives 42; "G-0", "G--5" and "G-abc" give nothing.
    const auto value = parseInteger(dialogId.mid(2));
    if (!value || *value <= 0) {
        return std::nullopt;
    }
    return value;
}

bool isBot(const User* user) {
    return user && user->type() == UserType::bot;
}

bool isAdmin(const User* user) {
    return user && user->type() == UserType::admin;
}

QString displayName(const User* user, std::int64_t uid) {
    // Falls back to the uid when the user is unknown or has no nickname, as in "User 42".
    if (user && !user->nickname().isEmpty()) {
        return user->nickname();
    }
    return QStringLiteral("User %1").arg(uid);
}

std::optional<FileInfo> avatarFile(const User& user) {
    return lowResFile(user);
}

std::optional<FileInfo> avatarFile(const Group& group) {
    return lowResFile(group);
}

std::optional<FileInfo> dialogAvatarFile(const KnownPeople& people, const Dialog& dialog) {
    if (isGroup(dialog)) {
        const auto* group = people.knownGroup(std::get<DialogTargetGid>(dialog.target()).gid);
        return group ? avatarFile(*group) : std::nullopt;
    }
    if (isP2p(dialog)) {
        const auto* user = people.knownUser(std::get<DialogTargetUid>(dialog.target()).uid);
        return user ? avatarFile(*user) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<Content> contentOf(const QByteArray& bytes) {
    // Only a format error becomes an empty result; other exceptions reach the caller.
    try {
        return Content::fromBytes(Bytes(bytes));
    } catch (const FormatException&) {
        return std::nullopt;
    }
}

} // namespace proto
