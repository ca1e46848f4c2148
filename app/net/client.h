/*
 * Turns server commands into awaitable C++ calls. A caller fills in a request record and awaits
 * the operation; the encoded request passes through one of the two private helpers to the
 * transport, and the outcome comes back as a decoded record, as plain completion or as an
 * exception thrown at the co_await. The number after each declaration is the command id, which the
 * layers below use to choose time-outs and to decide what must wait for sign-in.
 */
#pragma once

#include <QByteArray>
#include <qcoro/qcorotask.h>

#include <cstdint>

namespace proto {
// The message types are only declared, which is enough for references and for naming a Task's
// result. Code that builds a request or awaits a response record needs the header that defines it.
class Transport;
class ActivateReq;
class AddContactReq;
class AddContactResp;
class AddGroupMembersReq;
class AddGroupMembersResp;
class AuthReq;
class AuthResp;
class CompleteFileReq;
class ConnectReq;
class ConnectResp;
class CreateDialogReq;
class CreateDialogResp;
class CreateGroupReq;
class CreateGroupResp;
class CreateLotteryReq;
class CreateLotteryResp;
class DeleteGroupMembersReq;
class DeleteMessagesReq;
class DeleteMessagesResp;
class DeleteSharedPreferenceReq;
class DismissGroupReq;
class DownloadFilesReq;
class DownloadFilesResp;
class DrawLotteryReq;
class DrawLotteryResp;
class DuplicateFileReq;
class DuplicateFileResp;
class GetLotteryReq;
class GetLotteryResp;
class LeaveGroupReq;
class ListBotCommandsReq;
class ListBotCommandsResp;
class ListContactsReq;
class ListContactsResp;
class ListDialogsReq;
class ListDialogsResp;
class ListEventsReq;
class ListEventsResp;
class ListGroupMembersReq;
class ListGroupMembersResp;
class ListGroupsReq;
class ListGroupsResp;
class ListMessagesReq;
class ListMessagesResp;
class ListSessionsResp;
class ListSharedPreferencesReq;
class ListSharedPreferencesResp;
class ListUsersByIdReq;
class ListUsersByIdResp;
class LoginReq;
class LoginResp;
class PinMessageReq;
class ReadMessageReq;
class ReadMessageResp;
class RegisterReq;
class RegisterResp;
class SearchUserReq;
class SearchUserResp;
class SendMessageReq;
class SendMessageResp;
class TerminateSessionReq;
class UpdateAppStateReq;
class UpdateGroupMemberReq;
class UpdateGroupMemberResp;
class UpdateGroupReq;
class UpdateGroupResp;
class UpdatePasswordReq;
class UpdateSharedPreferenceReq;
class UpdateSharedPreferenceResp;
class UpdateUserReq;
class UpdateUserResp;
class UploadFilesReq;
class UploadFilesResp;
} // namespace proto

namespace tovik {

// The typed face of the protocol: one operation per command. Each encodes its request, sends it
// with the command's id through the transport and decodes the response payload into the
// command's response record; operations without a response record complete once a status-0
// response arrives and ignore its payload. The client keeps no state; sequencing, time-outs,
// gating and failures (the RPC exceptions, or a format error for a response that does not
// decode) belong to the layers below. Nothing is retried.
class TovikClient {
public:
    // Keeps a reference only, so the transport must outlive the client.
    explicit TovikClient(proto::Transport& transport) : _transport(transport) {}

    // With a ConcurrentTransport below, commands 11, 13, 21 and 22 go out at once. The others
    // declared here wait in its queue until markAuthReady, so awaiting one of them before sign-in
    // suspends the caller.
    QCoro::Task<proto::ConnectResp> connect(const proto::ConnectReq& request); // 11
    // Command 12, the heartbeat, has no operation here because Connection sends it on its own
    // timer.
    QCoro::Task<proto::AuthResp> auth(const proto::AuthReq& request);          // 13
    // A void result still reports failure: a status other than 0 is thrown as an exception when
    // the task is awaited.
    QCoro::Task<void> updateAppState(const proto::UpdateAppStateReq& request); // 15
    // The register command (`register` is a C++ keyword).
    QCoro::Task<proto::RegisterResp> registerAccount(const proto::RegisterReq& request); // 21
    QCoro::Task<proto::LoginResp> login(const proto::LoginReq& request);                 // 22
    // Not one of the bypassing commands, although it sits beside login: while the gate is closed
    // it waits like the rest.
    QCoro::Task<void> activate(const proto::ActivateReq& request);                       // 23
    // The one operation without a request record; the command id alone says what is wanted.
    QCoro::Task<proto::ListSessionsResp> listSessions();                                 // 24
    QCoro::Task<void> terminateSession(const proto::TerminateSessionReq& request);       // 25
    QCoro::Task<void> updatePassword(const proto::UpdatePasswordReq& request);           // 26
    QCoro::Task<proto::ListUsersByIdResp>
    listUsersById(const proto::ListUsersByIdReq& request);                              // 31
    QCoro::Task<proto::SearchUserResp> searchUser(const proto::SearchUserReq& request); // 32
    QCoro::Task<proto::UpdateUserResp> updateUser(const proto::UpdateUserReq& request); // 33
    QCoro::Task<proto::ListBotCommandsResp>
    listBotCommands(const proto::ListBotCommandsReq& request);                                // 34
    QCoro::Task<proto::ListContactsResp> listContacts(const proto::ListContactsReq& request); // 41
    QCoro::Task<proto::AddContactResp> addContact(const proto::AddContactReq& request);       // 42
    QCoro::Task<proto::ListGroupsResp> listGroups(const proto::ListGroupsReq& request);       // 51
    QCoro::Task<proto::ListGroupMembersResp>
    listGroupMembers(const proto::ListGroupMembersReq& request);                           // 52
    QCoro::Task<proto::CreateGroupResp> createGroup(const proto::CreateGroupReq& request); // 53
    QCoro::Task<proto::UpdateGroupResp> updateGroup(const proto::UpdateGroupReq& request); // 54
    QCoro::Task<void> dismissGroup(const proto::DismissGroupReq& request);                 // 55
    QCoro::Task<proto::AddGroupMembersResp>
    addGroupMembers(const proto::AddGroupMembersReq& request);                         // 56
    QCoro::Task<void> deleteGroupMembers(const proto::DeleteGroupMembersReq& request); // 57
    QCoro::Task<proto::UpdateGroupMemberResp>
    updateGroupMember(const proto::UpdateGroupMemberReq& request);                            // 58
    QCoro::Task<void> leaveGroup(const proto::LeaveGroupReq& request);                        // 59
    QCoro::Task<proto::CreateDialogResp> createDialog(const proto::CreateDialogReq& request); // 71
    QCoro::Task<proto::ListDialogsResp> listDialogs(const proto::ListDialogsReq& request);    // 72
    // A time-out does not prove that the message was not handled: the request may have reached the
    // server and only the answer be late. Nothing below repeats it, so a caller that sends it
    // again must allow for a duplicate.
    QCoro::Task<proto::SendMessageResp> sendMessage(const proto::SendMessageReq& request);    // 91
    // Calls in flight together may finish in any order, since answers are matched by sequence
    // number and not by call order. Await one before starting the next where the order matters.
    QCoro::Task<proto::ListMessagesResp> listMessages(const proto::ListMessagesReq& request); // 92
    QCoro::Task<proto::ReadMessageResp> readMessage(const proto::ReadMessageReq& request);    // 94
    QCoro::Task<proto::DeleteMessagesResp>
    deleteMessages(const proto::DeleteMessagesReq& request);                               // 95
    QCoro::Task<void> pinMessage(const proto::PinMessageReq& request);                     // 96
    QCoro::Task<proto::UploadFilesResp> uploadFiles(const proto::UploadFilesReq& request); // 121
    QCoro::Task<proto::DownloadFilesResp>
    downloadFiles(const proto::DownloadFilesReq& request);                 // 122
    QCoro::Task<void> completeFile(const proto::CompleteFileReq& request); // 123
    QCoro::Task<proto::DuplicateFileResp>
    duplicateFile(const proto::DuplicateFileReq& request); // 124
    QCoro::Task<proto::ListSharedPreferencesResp>
    listSharedPreferences(const proto::ListSharedPreferencesReq& request); // 131
    QCoro::Task<proto::UpdateSharedPreferenceResp>
    updateSharedPreference(const proto::UpdateSharedPreferenceReq& request); // 132
    QCoro::Task<void>
    deleteSharedPreference(const proto::DeleteSharedPreferenceReq& request);            // 133
    QCoro::Task<proto::ListEventsResp> listEvents(const proto::ListEventsReq& request); // 141
    QCoro::Task<proto::CreateLotteryResp>
    createLottery(const proto::CreateLotteryReq& request);                                 // 151
    QCoro::Task<proto::DrawLotteryResp> drawLottery(const proto::DrawLotteryReq& request); // 152
    QCoro::Task<proto::GetLotteryResp> getLottery(const proto::GetLotteryReq& request);    // 153

private:
    // Resp cannot be deduced from the arguments, so each use has to name it. The payload is
    // already encoded when it gets here.
    template <typename Resp> QCoro::Task<Resp> call(std::uint16_t command, QByteArray payload);
    QCoro::Task<void> callWithoutResponse(std::uint16_t command, QByteArray payload);

    // Not owned. A copy of the client talks through the same transport, and the reference makes
    // the client impossible to assign.
    proto::Transport& _transport;
};

} // namespace tovik
