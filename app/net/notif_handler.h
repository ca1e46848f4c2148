#pragma once

#include "app/net/connection.h"

#include <cstdint>
#include <functional>

namespace proto {
class UserUpdatedNotif;
class ContactUpdatedNotif;
class GroupUpdatedNotif;
class GroupMemberUpdatedNotif;
class DialogUpdatedNotif;
class MessageCreatedNotif;
class SharedPreferenceUpdatedNotif;
class EventCreatedNotif;
class ConnectionEstablishedNotif;
class DuplicateSessionNotif;
class MessageDeliveredNotif;
class MessageReadNotif;
class MessageCheckedNotif;
} // namespace proto

namespace tovik {

// Turns notification frames into records and hands each to the callback of its id. It starts
// with every callback unset; the account's notification dispatcher fills them. A notification
// without a callback is dropped without being decoded, and so is one with an id outside the table.
//
// Callbacks run synchronously inside the connection's frame handling, in arrival order. A payload
// that does not decode, or a failing callback, leaves `dispatch` as an exception.
class NotifHandler final : public NotificationSink {
public:
    template <typename Record> using Callback = std::function<void(const Record&)>;

    std::function<void()> onLogout;                                          // 11
    Callback<proto::UserUpdatedNotif> onUserUpdated;                         // 12
    Callback<proto::ContactUpdatedNotif> onContactUpdated;                   // 13
    Callback<proto::GroupUpdatedNotif> onGroupUpdated;                       // 14
    Callback<proto::GroupMemberUpdatedNotif> onGroupMemberUpdated;           // 15
    Callback<proto::DialogUpdatedNotif> onDialogUpdated;                     // 16
    Callback<proto::MessageCreatedNotif> onMessageCreated;                   // 17
    Callback<proto::SharedPreferenceUpdatedNotif> onSharedPreferenceUpdated; // 18
    Callback<proto::EventCreatedNotif> onEventCreated;                       // 19
    Callback<proto::ConnectionEstablishedNotif> onConnectionEstablished;     // 21
    Callback<proto::DuplicateSessionNotif> onDuplicateSession;               // 22
    Callback<proto::MessageDeliveredNotif> onMessageDelivered;               // 23
    Callback<proto::MessageReadNotif> onMessageRead;                         // 24
    Callback<proto::MessageCheckedNotif> onMessageChecked;                   // 25

    void dispatch(std::uint16_t id, const proto::Bytes& payload) override;
};

} // namespace tovik
