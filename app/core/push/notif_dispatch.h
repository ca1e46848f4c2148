#pragma once

namespace proto {
class Dialog;
class DialogUpdatedNotif;
class GroupMemberUpdatedNotif;
class MessageCreatedNotif;
class UserUpdatedNotif;
} // namespace proto

namespace tovik {

class DialogServices;

// Turns every notification of one account's connection into changes of its services, dialog
// states and session, at once and in arrival order. It keeps no state of its own.
class NotifDispatch {
public:
    explicit NotifDispatch(DialogServices& services);

    // Fills every notification slot of the graph's connection, replacing what was there.
    void registerCallbacks();
    // Empties them again; later notifications are dropped.
    void unregisterCallbacks();

private:
    void onUserUpdated(const proto::UserUpdatedNotif& notif);
    void onGroupMembersUpdated(const proto::GroupMemberUpdatedNotif& notif);
    void onDialogsUpdated(const proto::DialogUpdatedNotif& notif);
    void onMessagesCreated(const proto::MessageCreatedNotif& notif);
    void ensureGroup(proto::Dialog& dialog);

    DialogServices& _services;
};

} // namespace tovik
