#pragma once

#include "shared/proto/messages/common_data.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace vexo {
class Emitter;
}

namespace tovik {

class ChatViewer;
class MessageSource;

// What the chat screen's header shows of the dialog.
struct ChatHeaderInfo {
    QString title;
    std::optional<std::int64_t> avatarId; // the gid or the peer's uid
    std::optional<proto::FileInfo> avatarFile;
    bool group = false;
    bool groupHeld = false; // the account holds the group's record
    std::int64_t memberCount = 0;
    bool bot = false;
    bool official = false;
    bool muted = false;      // the group is muted for everybody
    bool mutedForMe = false; // ... and the user is neither its owner nor an admin
    std::int64_t peerUid = 0;
};

// What the chat screen reads and asks of its dialog: the held messages and how they map, the
// changes to follow, the first loads, read marking and sending. The account gives the real one;
// tests give a fake.
class ChatDialog {
public:
    virtual ~ChatDialog() = default;

    // The dialog as the display mapping reads it.
    virtual const MessageSource& source() = 0;
    // The held messages in the order the stream shows them.
    virtual const std::vector<proto::Message>& messages() = 0;
    virtual std::int64_t ownUid() const = 0;
    // Whatever may change what the stream shows: the dialog, the account, the pending edits.
    virtual std::vector<vexo::Emitter*> changeSources() = 0;

    // The stored messages, read from the account database on first use.
    virtual const std::vector<proto::Message>& hydrate() = 0;
    // Refetches the held window from the service and merges it (notifying the dialog).
    virtual QCoro::Task<void> refresh() = 0;

    virtual void bindViewer(ChatViewer& viewer) = 0;
    virtual void unbindViewer(ChatViewer& viewer) = 0;
    virtual void readShown() = 0;
    virtual QCoro::Task<void> markRead(std::int64_t messageId) = 0;

    // The user has been removed from this group (the dialog carries a removal mark).
    virtual bool removedFromGroup() const = 0;

    virtual ChatHeaderInfo header() const = 0;

    // Queues a plain text for sending; the placeholder it adds shows through the changes.
    virtual void sendText(const QString& text) = 0;
    // Sends a failed message again (the queue acts only on a message whose send failed).
    virtual void retrySend(const QString& clientMessageId) = 0;

    // The dialog's unread messages, and how many chats of the account have unread messages
    // (this one included); both change with `changeSources`.
    virtual std::int64_t unreadCount() const { return 0; }
    virtual int unreadChats() const { return 0; }

    // The group's member-updated stamp; 0 for other dialogs and a group that is not held.
    virtual std::int64_t memberStamp() const { return 0; }
    // Loads the group's member list (who is an admin follows from it); nothing for others.
    virtual QCoro::Task<void> loadMembers() { co_return; }
    // The screen went away: a group the user was removed from, and is still not back in, is
    // forgotten locally.
    virtual void forgetIfRemoved() {}
};

} // namespace tovik
