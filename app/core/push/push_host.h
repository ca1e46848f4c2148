#pragma once

#include "shared/proto/messages/common_data.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace tovik {

// The content of one in-app banner for an incoming message.
struct InAppNotificationItem {
    QString dialogId;
    // The chat and the sender: "Group · Nick", the group alone, or the sender's nickname.
    QString title;
    // The group's name, or the sender's nickname outside named groups.
    QString chatName;
    // The one-line preview of the message.
    QString body;
    // The gid of a group dialog, the peer's uid of a one-to-one dialog.
    std::optional<std::int64_t> avatarId;
    std::optional<proto::FileInfo> avatarFile;
    // The sender, only in a named group.
    std::optional<QString> senderName;
    std::optional<std::int64_t> senderUid;
    std::optional<proto::FileInfo> senderAvatarFile;
    bool senderIsBot = false;
    // The thumbnail of a photo or video message.
    std::optional<QByteArray> thumbBytes;
    std::optional<proto::FileInfo> thumbFile;
    // The dialog is one-to-one with a bot.
    bool isBotChat = false;
    // Opens the chat at the message.
    std::function<void()> onTap;
};

// What the message notifier needs of the application shell.
class PushHost {
public:
    virtual ~PushHost() = default;
    // The signed-in user; nothing when nobody is signed in.
    virtual std::optional<std::int64_t> selfUid() const = 0;
    // The dialog of the chat the user looks at (the peek, else the topmost chat screen).
    virtual std::optional<QString> topChatDialogId() const = 0;
    virtual void showBanner(InAppNotificationItem item) = 0;
    virtual void openChatById(const QString& dialogId, std::optional<std::int64_t> messageId) = 0;
};

} // namespace tovik
