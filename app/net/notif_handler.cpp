/*
 * Turns a numeric notification id into one typed callback call, decoding the payload on the way.
 * The switch only chooses the callback; one shared template then checks that it is set, decodes
 * the payload and makes the call. Everything happens before dispatch returns, with no queue in
 * between.
 */
#include "app/net/notif_handler.h"

#include "shared/proto/messages/notif.h"

namespace tovik {

namespace {

// Record is deduced from the callback's type, so the member named in a case alone decides which
// decoder reads the payload. Pairing an id with the wrong member would still compile.
template <typename Record>
void deliver(const NotifHandler::Callback<Record>& callback, const proto::Bytes& payload) {
    if (callback) {
        callback(Record::fromBytes(payload));
    }
}

} // namespace

void NotifHandler::dispatch(std::uint16_t id, const proto::Bytes& payload) {
    switch (id) {
    case 11:
        // A logout carries nothing worth reading.
        if (onLogout) {
            onLogout();
        }
        return;
    case 12:
        return deliver(onUserUpdated, payload);
    case 13:
        return deliver(onContactUpdated, payload);
    case 14:
        return deliver(onGroupUpdated, payload);
    case 15:
        return deliver(onGroupMemberUpdated, payload);
    case 16:
        return deliver(onDialogUpdated, payload);
    case 17:
        return deliver(onMessageCreated, payload);
    case 18:
        return deliver(onSharedPreferenceUpdated, payload);
    case 19:
        return deliver(onEventCreated, payload);
    case 21:
        return deliver(onConnectionEstablished, payload);
    case 22:
        return deliver(onDuplicateSession, payload);
    case 23:
        return deliver(onMessageDelivered, payload);
    case 24:
        return deliver(onMessageRead, payload);
    case 25:
        return deliver(onMessageChecked, payload);
    default:
        return;
    }
}

} // namespace tovik
