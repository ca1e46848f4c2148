/*
 * Gives the application's requests typed methods, each pairing a command number with its messages.
 * The methods are thin: they serialise the request and pass the bytes to `call`, which decodes the
 * answer, or to `callWithoutResponse`, which drops it. Both go through the one `_transport`.
 * Nothing here enforces an order between requests, so a caller that needs one finished before
 * another has to await it first. The public methods are not coroutines themselves: they read the
 * request before returning, so it need not outlive the call.
 */
#include "app/net/client.h"

#include "shared/net/transport.h"
#include "shared/proto/messages/account_service.h"
#include "shared/proto/messages/connection.h"
#include "shared/proto/messages/contact_service.h"
#include "shared/proto/messages/file_service.h"
#include "shared/proto/messages/group_service.h"
#include "shared/proto/messages/message_service.h"
#include "shared/proto/messages/misc.h"
#include "shared/proto/messages/user_service.h"

namespace tovik {

// Sends `payload` under `command` and decodes the answer as `Resp`. The payload comes by value so
// that it can be moved on to the transport. Nothing checks that `Resp` belongs to `command`; a
// wrong pair compiles and can show only when an answer is decoded.
template <typename Resp>
QCoro::Task<Resp> TovikClient::call(std::uint16_t command, QByteArray payload) {
    // Only the sending touches this client; the rest works on the frame's own data.
    auto sending = _transport.send(command, std::move(payload));
    // An exception from the sending surfaces at this await and passes on to whoever awaits the
    // task, so the decoding below runs only once an answer has arrived.
    const proto::Bytes response = co_await std::move(sending);
    co_return Resp::fromBytes(response);
}

// Awaits the same transport call as `call` but ignores what it yields. Finishing without an
// exception is the one sign of success the caller gets, and an unexpected body goes unnoticed.
QCoro::Task<void> TovikClient::callWithoutResponse(std::uint16_t command, QByteArray payload) {
    auto sending = _transport.send(command, std::move(payload));
    co_await std::move(sending);
}

// The numbers here and below are the commands on the wire, so both ends must agree on them;
// changing one breaks the exchange though everything still compiles. Related commands lie close
// together, for instance 21 to 26 for accounts and sessions.
QCoro::Task<proto::ConnectResp> TovikClient::connect(const proto::ConnectReq& request) {
    return call<proto::ConnectResp>(11, request.toBytes());
}

QCoro::Task<proto::AuthResp> TovikClient::auth(const proto::AuthReq& request) {
    return call<proto::AuthResp>(13, request.toBytes());
}

// `void` leaves the caller no answer to inspect, but a failure of the sending still reaches it
// when it awaits the task.
QCoro::Task<void> TovikClient::updateAppState(const proto::UpdateAppStateReq& request) {
    return callWithoutResponse(15, request.toBytes());
}

QCoro::Task<proto::RegisterResp> TovikClient::registerAccount(const proto::RegisterReq& request) {
    return call<proto::RegisterResp>(21, request.toBytes());
}

QCoro::Task<proto::LoginResp> TovikClient::login(const proto::LoginReq& request) {
    return call<proto::LoginResp>(22, request.toBytes());
}

QCoro::Task<void> TovikClient::activate(const proto::ActivateReq& request) {
    return callWithoutResponse(23, request.toBytes());
}

// The one command here without a request message: an empty byte array goes out as its payload,
// where the others send `toBytes()`.
QCoro::Task<proto::ListSessionsResp> TovikClient::listSessions() {
    return call<proto::ListSessionsResp>(24, QByteArray());
}

QCoro::Task<void> TovikClient::terminateSession(const proto::TerminateSessionReq& request) {
    return callWithoutResponse(25, request.toBytes());
}

QCoro::Task<void> TovikClient::updatePassword(const proto::UpdatePasswordReq& request) {
    return callWithoutResponse(26, request.toBytes());
}

QCoro::Task<proto::ListUsersByIdResp>
TovikClient::listUsersById(const proto::ListUsersByIdReq& request) {
    return call<proto::ListUsersByIdResp>(31, request.toBytes());
}

QCoro::Task<proto::SearchUserResp> TovikClient::searchUser(const proto::SearchUserReq& request) {
    return call<proto::SearchUserResp>(32, request.toBytes());
}

QCoro::Task<proto::UpdateUserResp> TovikClient::updateUser(const proto::UpdateUserReq& request) {
    return call<proto::UpdateUserResp>(33, request.toBytes());
}

QCoro::Task<proto::ListBotCommandsResp>
TovikClient::listBotCommands(const proto::ListBotCommandsReq& request) {
    return call<proto::ListBotCommandsResp>(34, request.toBytes());
}

QCoro::Task<proto::ListContactsResp>
TovikClient::listContacts(const proto::ListContactsReq& request) {
    return call<proto::ListContactsResp>(41, request.toBytes());
}

QCoro::Task<proto::AddContactResp> TovikClient::addContact(const proto::AddContactReq& request) {
    return call<proto::AddContactResp>(42, request.toBytes());
}

QCoro::Task<proto::ListGroupsResp> TovikClient::listGroups(const proto::ListGroupsReq& request) {
    return call<proto::ListGroupsResp>(51, request.toBytes());
}

QCoro::Task<proto::ListGroupMembersResp>
TovikClient::listGroupMembers(const proto::ListGroupMembersReq& request) {
    return call<proto::ListGroupMembersResp>(52, request.toBytes());
}

QCoro::Task<proto::CreateGroupResp> TovikClient::createGroup(const proto::CreateGroupReq& request) {
    return call<proto::CreateGroupResp>(53, request.toBytes());
}

QCoro::Task<proto::UpdateGroupResp> TovikClient::updateGroup(const proto::UpdateGroupReq& request) {
    return call<proto::UpdateGroupResp>(54, request.toBytes());
}

QCoro::Task<void> TovikClient::dismissGroup(const proto::DismissGroupReq& request) {
    return callWithoutResponse(55, request.toBytes());
}

QCoro::Task<proto::AddGroupMembersResp>
TovikClient::addGroupMembers(const proto::AddGroupMembersReq& request) {
    return call<proto::AddGroupMembersResp>(56, request.toBytes());
}

// The answer is dropped, while `addGroupMembers` and `updateGroupMember` decode theirs, so a
// caller cannot learn from this task which members were removed.
QCoro::Task<void> TovikClient::deleteGroupMembers(const proto::DeleteGroupMembersReq& request) {
    return callWithoutResponse(57, request.toBytes());
}

QCoro::Task<proto::UpdateGroupMemberResp>
TovikClient::updateGroupMember(const proto::UpdateGroupMemberReq& request) {
    return call<proto::UpdateGroupMemberResp>(58, request.toBytes());
}

QCoro::Task<void> TovikClient::leaveGroup(const proto::LeaveGroupReq& request) {
    return callWithoutResponse(59, request.toBytes());
}

QCoro::Task<proto::CreateDialogResp>
TovikClient::createDialog(const proto::CreateDialogReq& request) {
    return call<proto::CreateDialogResp>(71, request.toBytes());
}

QCoro::Task<proto::ListDialogsResp> TovikClient::listDialogs(const proto::ListDialogsReq& request) {
    return call<proto::ListDialogsResp>(72, request.toBytes());
}

QCoro::Task<proto::SendMessageResp> TovikClient::sendMessage(const proto::SendMessageReq& request) {
    return call<proto::SendMessageResp>(91, request.toBytes());
}

QCoro::Task<proto::ListMessagesResp>
TovikClient::listMessages(const proto::ListMessagesReq& request) {
    return call<proto::ListMessagesResp>(92, request.toBytes());
}

// The message commands go 91, 92, 94, 95, 96, with 93 not sent from here, so a new method must not
// take its number by counting on from its neighbour.
QCoro::Task<proto::ReadMessageResp> TovikClient::readMessage(const proto::ReadMessageReq& request) {
    return call<proto::ReadMessageResp>(94, request.toBytes());
}

QCoro::Task<proto::DeleteMessagesResp>
TovikClient::deleteMessages(const proto::DeleteMessagesReq& request) {
    return call<proto::DeleteMessagesResp>(95, request.toBytes());
}

QCoro::Task<void> TovikClient::pinMessage(const proto::PinMessageReq& request) {
    return callWithoutResponse(96, request.toBytes());
}

QCoro::Task<proto::UploadFilesResp> TovikClient::uploadFiles(const proto::UploadFilesReq& request) {
    return call<proto::UploadFilesResp>(121, request.toBytes());
}

QCoro::Task<proto::DownloadFilesResp>
TovikClient::downloadFiles(const proto::DownloadFilesReq& request) {
    return call<proto::DownloadFilesResp>(122, request.toBytes());
}

// Yields no data, whereas uploading, downloading and duplicating (121, 122, 124) each return a
// decoded response.
QCoro::Task<void> TovikClient::completeFile(const proto::CompleteFileReq& request) {
    return callWithoutResponse(123, request.toBytes());
}

QCoro::Task<proto::DuplicateFileResp>
TovikClient::duplicateFile(const proto::DuplicateFileReq& request) {
    return call<proto::DuplicateFileResp>(124, request.toBytes());
}

QCoro::Task<proto::ListSharedPreferencesResp>
TovikClient::listSharedPreferences(const proto::ListSharedPreferencesReq& request) {
    return call<proto::ListSharedPreferencesResp>(131, request.toBytes());
}

QCoro::Task<proto::UpdateSharedPreferenceResp>
TovikClient::updateSharedPreference(const proto::UpdateSharedPreferenceReq& request) {
    return call<proto::UpdateSharedPreferenceResp>(132, request.toBytes());
}

QCoro::Task<void>
TovikClient::deleteSharedPreference(const proto::DeleteSharedPreferenceReq& request) {
    return callWithoutResponse(133, request.toBytes());
}

QCoro::Task<proto::ListEventsResp> TovikClient::listEvents(const proto::ListEventsReq& request) {
    return call<proto::ListEventsResp>(141, request.toBytes());
}

// Creating, drawing and getting a lottery (151 to 153) each have a response type of their own, so
// the three results are not interchangeable for a caller.
QCoro::Task<proto::CreateLotteryResp>
TovikClient::createLottery(const proto::CreateLotteryReq& request) {
    return call<proto::CreateLotteryResp>(151, request.toBytes());
}

QCoro::Task<proto::DrawLotteryResp> TovikClient::drawLottery(const proto::DrawLotteryReq& request) {
    return call<proto::DrawLotteryResp>(152, request.toBytes());
}

QCoro::Task<proto::GetLotteryResp> TovikClient::getLottery(const proto::GetLotteryReq& request) {
    return call<proto::GetLotteryResp>(153, request.toBytes());
}

} // namespace tovik
