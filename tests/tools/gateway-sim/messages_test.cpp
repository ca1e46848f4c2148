// Messages between connected users, the echo, history paging, dialogs, read pointers, edits,
// deletion and pins.

#include "tests/tools/gateway-sim/sim_fixture.h"

namespace gwsim::test {
namespace {
namespace TOVIK_UNITY_ID {

// Gives each test its own simulator with ann and ben signed in on separate connections, and the id
// of their shared dialog. Tests use `send` and the other helpers where success is expected, since
// these throw on a refusal, and `RawClient::call` where the status code itself is under test.
class MessagesTest : public SimTest {
protected:
    void SetUp() override {
        startSim();
        ann = signedIn(QStringLiteral("ann"), &annUid);
        ben = signedIn(QStringLiteral("ben"), &benUid);
        // The lower uid comes first, so both sides arrive at the same id: uids 7 and 3 give
        // "U-3-7".
        direct = "U-" + std::to_string(std::min(annUid, benUid)) + "-" +
                 std::to_string(std::max(annUid, benUid));
    }

    // `clientId` must be new for each new message, because a repeated one is taken as a retry and
    // stores nothing.
    wire::Message send(RawClient& client, const std::string& dialogId, const std::string& text,
                       const std::string& clientId) {
        wire::SendMessageReq request;
        *request.mutable_message() = textMessage(dialogId, text, clientId);
        return client.ok<wire::SendMessageResp>(cmd::sendMessage, request).message();
    }

    // Both ends of the range are inclusive, so equal ends ask for a single message.
    wire::ListMessagesResp history(RawClient& client, const std::string& dialogId, int from,
                                   int to) {
        wire::ListMessagesReq request;
        request.set_dialog_id(dialogId);
        request.set_message_id_from(from);
        request.set_message_id_to(to);
        return client.ok<wire::ListMessagesResp>(cmd::listMessages, request);
    }

    // Reads one page from the start of the list, so the dialog has to be on the first page. It
    // throws when the dialog is absent, so that an empty record can't pass for a real one.
    wire::Dialog dialogOf(RawClient& client, const std::string& dialogId) {
        wire::ListDialogsReq request;
        const auto list = client.ok<wire::ListDialogsResp>(cmd::listDialogs, request);
        for (const auto& dialog : list.dialogs()) {
            if (dialog.dialog_id() == dialogId) {
                return dialog;
            }
        }
        throw std::runtime_error("no dialog " + dialogId);
    }

    std::unique_ptr<RawClient> ann;
    std::unique_ptr<RawClient> ben;
    int annUid = 0;
    int benUid = 0;
    // Id of the dialog between ann and ben, worked out from their uids in `SetUp`.
    std::string direct;
    // The seeded direct dialog holds the contact line, ann's "one" and ben's "two".
    static constexpr int kSeeded = 3;
};

TEST_F(MessagesTest, TheOtherUserReceivesTheMessageAndTheSenderItsEcho) {
    const wire::Message stored = send(*ann, direct, "hi ben", "c-1");
    // The seeded messages hold ids 1 to 3, so the first one sent in a test gets 4.
    EXPECT_EQ(stored.message_id(), kSeeded + 1);
    EXPECT_EQ(stored.sender_uid(), annUid);
    EXPECT_EQ(stored.client_message_id(), "c-1");
    EXPECT_GT(stored.timestamp(), 0);

    const auto received = ben->notification<wire::MessageCreatedNotif>(notif::messageCreated);
    ASSERT_EQ(received.messages_size(), 1);
    EXPECT_EQ(received.messages(0).message_id(), kSeeded + 1);
    EXPECT_EQ(textOf(received.messages(0)), "hi ben");

    // The sender is notified of its own message too, and the client id lets it match the echo to
    // what it sent.
    const auto echo = ann->notification<wire::MessageCreatedNotif>(notif::messageCreated);
    EXPECT_EQ(echo.messages(0).client_message_id(), "c-1");
    // ben is online, so the message counts as delivered.
    const auto delivered = ann->notification<wire::MessageDeliveredNotif>(notif::delivered);
    EXPECT_EQ(delivered.max_delivered_message_id(), kSeeded + 1);

    const wire::Dialog seenByBen = dialogOf(*ben, direct);
    EXPECT_EQ(seenByBen.uid(), annUid);
    EXPECT_EQ(seenByBen.last_message_id(), kSeeded + 1);
    // ben's own "two" counted as read up to there; only "hi ben" is new.
    EXPECT_EQ(seenByBen.max_read_message_id(), kSeeded);
    // The last id is 4 and the read pointer is at 3, which leaves one unread.
    EXPECT_EQ(seenByBen.unread_count(), 1);
}

TEST_F(MessagesTest, EchoComesAfterOrBeforeTheResponseAsConfigured) {
    for (const bool echoFirst : {false, true}) {
        SCOPED_TRACE(echoFirst);
        sim->setEchoBeforeResponse(echoFirst);
        // `arrivals` grows for the life of the client, so the search must start behind the frames
        // of sign-in and of the previous round.
        const auto before = ann->arrivals().size();
        // The client ids differ between the rounds; with the same one the second send would count
        // as a retry.
        send(*ann, direct, "order", echoFirst ? "first" : "after");
        // `send` returns once the response is in, and an echo that follows it still has to be
        // read. Draining empties the notification queue but leaves `arrivals` intact.
        ann->drainNotifications(100);
        std::vector<std::pair<int, std::uint16_t>> seen(ann->arrivals().begin() + before,
                                                        ann->arrivals().end());
        // For a response the recorded code is its status, so 0 finds the successful answer; for a
        // notification it is the notification id.
        const auto response = std::find(seen.begin(), seen.end(),
                                        std::pair<int, std::uint16_t>{WireFrame::response, 0});
        const auto echo = std::find(
            seen.begin(), seen.end(),
            std::pair<int, std::uint16_t>{WireFrame::notification, notif::messageCreated});
        // Both must be found before their positions are compared, as a missing frame would sit at
        // `end()` and still give an order.
        ASSERT_NE(response, seen.end());
        ASSERT_NE(echo, seen.end());
        // With the echo at index 0 and the response at index 1, `echo < response` is true, which
        // is right only for `echoFirst`.
        EXPECT_EQ(echo < response, echoFirst);
    }
}

TEST_F(MessagesTest, ARetriedSendIsStoredOnce) {
    const wire::Message first = send(*ann, direct, "once", "same-id");
    const wire::Message again = send(*ann, direct, "once", "same-id");
    // The retry is answered with the record stored the first time, under the same message id.
    EXPECT_EQ(again.message_id(), first.message_id());
    ben->drainNotifications(100);
    // The range may reach past the end and yields what exists: 4 messages here, where a second
    // copy would make 5.
    EXPECT_EQ(history(*ben, direct, 1, 100).messages_size(), kSeeded + 1);
}

TEST_F(MessagesTest, HistoryPagesByInclusiveIdRanges) {
    // These take ids 4 to 13, following the three seeded messages.
    for (int i = 0; i < 10; ++i) {
        send(*ann, direct, "m" + std::to_string(i), "p" + std::to_string(i));
    }
    const auto all = history(*ben, direct, 1, kSeeded + 10);
    ASSERT_EQ(all.messages_size(), kSeeded + 10);
    for (int i = 0; i < all.messages_size(); ++i) {
        EXPECT_EQ(all.messages(i).message_id(), i + 1); // consecutive ids
    }
    const auto middle = history(*ben, direct, 5, 7);
    ASSERT_EQ(middle.messages_size(), 3);
    EXPECT_EQ(middle.messages(0).message_id(), 5);
    // "m0" has id 4, so id 5 holds "m1": 5 - 3 - 1 = 1.
    EXPECT_EQ(textOf(middle.messages(0)), "m" + std::to_string(5 - kSeeded - 1));
    EXPECT_EQ(history(*ben, direct, 9, 9).messages_size(), 1);
    // A range wholly behind the last message, here 14 to 40, is an empty page and not an error.
    EXPECT_EQ(history(*ben, direct, kSeeded + 11, 40).messages_size(), 0);
    // A negative start (five-byte varint from the client) is the start of the dialog.
    EXPECT_EQ(history(*ben, direct, -1, 2).messages_size(), 2);

    // cat is no party to the dialog, so knowing its id is not enough to read it.
    auto cat = signedIn(QStringLiteral("cat"));
    wire::ListMessagesReq foreign;
    foreign.set_dialog_id(direct);
    foreign.set_message_id_to(5);
    EXPECT_EQ(cat->call(cmd::listMessages, foreign).code, 403);
}

TEST_F(MessagesTest, RepliesBringTheQuotedMessageAlong) {
    wire::SendMessageReq request;
    *request.mutable_message() = textMessage(direct, "answering one", "r-1");
    // Id 2 is ann's seeded "one"; id 1 is the contact line.
    request.mutable_message()->set_replied_message_id(2);
    ann->ok<wire::SendMessageResp>(cmd::sendMessage, request);
    // Asks for the reply alone, id 4. The quoted message lies outside that range, so it can come
    // only through `extra_messages`.
    const auto page = history(*ben, direct, kSeeded + 1, kSeeded + 1);
    ASSERT_EQ(page.messages_size(), 1);
    EXPECT_EQ(page.messages(0).replied_message_id(), 2);
    ASSERT_EQ(page.extra_messages_size(), 1);
    EXPECT_EQ(page.extra_messages(0).message_id(), 2);
    EXPECT_EQ(textOf(page.extra_messages(0)), "one");

    // No message 99 exists, so the quote is refused. The new client id keeps this request from
    // being taken as a retry of "r-1".
    request.mutable_message()->set_replied_message_id(99);
    request.mutable_message()->set_client_message_id("r-2");
    EXPECT_EQ(ann->call(cmd::sendMessage, request).code, 400);
}

TEST_F(MessagesTest, DialogSweepPagesThroughEverythingAndThenOnlyChanges) {
    // Ends the simulator that `SetUp` started, since this test needs another page size. The
    // clients are replaced with it, while `direct` is kept and relies on both users getting the
    // same uids again.
    sim.reset();
    auto opts = options();
    opts.pageSize = 1;
    startSim(opts);
    ann = signedIn(QStringLiteral("ann"));
    ben = signedIn(QStringLiteral("ben"));

    std::int64_t offset = 0;
    std::vector<std::string> seen;
    // The limit of ten pages keeps the test from looping forever should `has_remaining` stay true.
    for (int pages = 0; pages < 10; ++pages) {
        wire::ListDialogsReq request;
        request.set_offset(offset);
        const auto page = ann->ok<wire::ListDialogsResp>(cmd::listDialogs, request);
        EXPECT_LE(page.dialogs_size(), 1);
        for (const auto& dialog : page.dialogs()) {
            seen.push_back(dialog.dialog_id());
            // The offset is an exclusive lower bound on `last_updated`: a page brings dialogs
            // changed after it, and its own offset starts the next request.
            EXPECT_GT(dialog.last_updated(), offset);
        }
        EXPECT_GE(page.offset(), offset);
        offset = page.offset();
        if (!page.has_remaining()) {
            break;
        }
    }
    // ann has two dialogs, which arrive on separate pages. A dialog sent twice would raise the
    // count as well, since `seen` keeps duplicates.
    EXPECT_EQ(seen.size(), 2u);

    wire::ListDialogsReq since;
    // Reusing the final offset turns the sweep into a question for changes: nothing comes back and
    // the offset stays put until something happens.
    since.set_offset(offset);
    auto nothing = ann->ok<wire::ListDialogsResp>(cmd::listDialogs, since);
    EXPECT_EQ(nothing.dialogs_size(), 0);
    EXPECT_FALSE(nothing.has_remaining());
    EXPECT_EQ(nothing.offset(), offset);

    // The message updates this dialog alone, so the other one must not show up again.
    send(*ben, direct, "new", "n-1");
    const auto changed = ann->ok<wire::ListDialogsResp>(cmd::listDialogs, since);
    ASSERT_EQ(changed.dialogs_size(), 1);
    EXPECT_EQ(changed.dialogs(0).dialog_id(), direct);
}

TEST_F(MessagesTest, ReadingMovesTheReadAndCheckedPointers) {
    send(*ann, direct, "read me", "u-1");
    ann->drainNotifications(100);
    wire::ReadMessageReq read;
    read.set_dialog_id(direct);
    read.set_message_id(1000); // beyond the end: read up to the last message
    const auto answer = ben->ok<wire::ReadMessageResp>(cmd::readMessage, read);
    EXPECT_EQ(answer.max_read_message_id(), kSeeded + 1);
    EXPECT_EQ(answer.unread_count(), 0);
    // The two sides hear of it differently: the reader gets `read` with its own pointer, the
    // sender gets `checked` with how far the other side has read.
    EXPECT_EQ(ben->notification<wire::MessageReadNotif>(notif::read).max_read_message_id(),
              kSeeded + 1);
    const auto checked = ann->notification<wire::MessageCheckedNotif>(notif::checked);
    EXPECT_EQ(checked.dialog_id(), direct);
    EXPECT_EQ(checked.max_checked_message_id(), kSeeded + 1);
    // The pointer is also kept in the dialog, so a client that missed the notification finds it in
    // the list.
    EXPECT_EQ(dialogOf(*ann, direct).max_checked_message_id(), kSeeded + 1);
    // Reading backwards moves nothing.
    read.set_message_id(1);
    EXPECT_EQ(ben->ok<wire::ReadMessageResp>(cmd::readMessage, read).max_read_message_id(),
              kSeeded + 1);
}

TEST_F(MessagesTest, EditsReplaceTheContentOfTheTarget) {
    const wire::Message original = send(*ann, direct, "typo", "e-0");
    wire::SendMessageReq edit;
    *edit.mutable_message() = textMessage(direct, "fixed", "e-1");
    edit.mutable_message()->set_type(wire::MESSAGE_TYPE_EDIT);
    edit.mutable_message()->set_edit_message_id(original.message_id());
    const auto record = ann->ok<wire::SendMessageResp>(cmd::sendMessage, edit).message();
    EXPECT_EQ(record.type(), wire::MESSAGE_TYPE_EDIT);
    // An edit is a record in the history with an id of its own: if the original is 4, the edit is
    // 5.
    EXPECT_EQ(record.message_id(), original.message_id() + 1);

    // The original keeps its id but shows the new text, and its `edit_message_id` points to the
    // record that changed it.
    const auto target = history(*ben, direct, original.message_id(), original.message_id());
    EXPECT_EQ(textOf(target.messages(0)), "fixed");
    EXPECT_EQ(target.messages(0).edit_message_id(), record.message_id());

    // Only the sender edits.
    edit.mutable_message()->set_client_message_id("e-2");
    EXPECT_EQ(ben->call(cmd::sendMessage, edit).code, 403);
}

TEST_F(MessagesTest, DeletingForEveryoneAndForOneself) {
    const wire::Message mine = send(*ann, direct, "oops", "d-0");
    // Clears the notification about "oops", so that the next `messageCreated` ben takes is the
    // deletion record.
    ben->drainNotifications(100);

    wire::DeleteMessagesReq others;
    others.set_dialog_id(direct);
    others.add_items()->set_message_id(mine.message_id());
    others.set_delete_for_all(true);
    // Deleting for everyone is refused to ben because ann wrote the message; the same request
    // succeeds for her below.
    EXPECT_EQ(ben->call(cmd::deleteMessages, others).code, 403);

    const auto deleted = ann->ok<wire::DeleteMessagesResp>(cmd::deleteMessages, others);
    EXPECT_EQ(deleted.message().type(), wire::MESSAGE_TYPE_DELETE);
    const auto record = ben->notification<wire::MessageCreatedNotif>(notif::messageCreated);
    ASSERT_EQ(record.messages(0).deleted_message_ids_size(), 1);
    EXPECT_EQ(record.messages(0).deleted_message_ids(0), mine.message_id());
    // The deleted message still holds its place in the history, so ids stay consecutive, but its
    // content is gone.
    const auto gone = history(*ben, direct, mine.message_id(), mine.message_id());
    EXPECT_TRUE(gone.messages(0).deleted());
    EXPECT_FALSE(gone.messages(0).has_content());

    // For oneself: an event for one's own sessions, the other side keeps the message.
    wire::DeleteMessagesReq hide;
    // `delete_for_all` is left unset, which makes this a deletion for ben alone, and there he may
    // remove a message whoever wrote it.
    hide.set_dialog_id(direct);
    hide.add_items()->set_message_id(1);
    ben->ok<wire::DeleteMessagesResp>(cmd::deleteMessages, hide);
    const auto event = ben->notification<wire::EventCreatedNotif>(notif::eventCreated);
    ASSERT_EQ(event.events(0).message_deleted().messages_size(), 1);
    EXPECT_EQ(event.events(0).message_deleted().messages(0).message_id(), 1);
    EXPECT_TRUE(history(*ben, direct, 1, 1).messages(0).deleted());
    EXPECT_FALSE(history(*ann, direct, 1, 1).messages(0).deleted());
    const auto events = ben->ok<wire::ListEventsResp>(cmd::listEvents, wire::ListEventsReq{});
    // The event is stored as well as sent, so it can be listed later. The count of 1 shows that
    // ann's deletion for everyone, which travelled as a message, added no event.
    EXPECT_EQ(events.events_size(), 1);
}

TEST_F(MessagesTest, PinsTravelWithTheDialog) {
    wire::PinMessageReq pin;
    pin.set_dialog_id(direct);
    pin.set_message_id(1);
    pin.set_notify_all(true);
    EXPECT_EQ(ann->call(cmd::pinMessage, pin).code, 0);
    const auto updated = ben->notification<wire::DialogUpdatedNotif>(notif::dialogUpdated);
    ASSERT_EQ(updated.dialogs(0).pinned_message_ids_size(), 1);
    EXPECT_EQ(updated.dialogs(0).pinned_message_ids(0), 1);
    // notifyAll adds a system line naming the pinned message.
    const auto line = ben->notification<wire::MessageCreatedNotif>(notif::messageCreated);
    wire::SystemMessage system;
    // The content of a system line is itself a serialized message and has to be parsed before its
    // fields can be checked.
    ASSERT_TRUE(system.ParseFromString(line.messages(0).content()));
    EXPECT_EQ(system.message_pinned().message_id(), 1);
    EXPECT_EQ(system.operator_(), annUid);

    // The same request with `cancel` set takes the pin off again, so the message id must stay as
    // it was.
    pin.set_cancel(true);
    pin.clear_notify_all();
    EXPECT_EQ(ann->call(cmd::pinMessage, pin).code, 0);
    EXPECT_EQ(dialogOf(*ben, direct).pinned_message_ids_size(), 0);
}

TEST_F(MessagesTest, BodiesWrittenTheClientsWayAreRead) {
    // uids as separate varints (a packed field received unpacked).
    QByteArray unpacked;
    // Each uid gets its own key byte, 0x08 for field 1 as a varint. Writing the uid as one char is
    // valid only below 128, where a varint fits in a single byte.
    unpacked.append(char(0x08)).append(char(annUid)).append(char(0x08)).append(char(benUid));
    const auto seq = ann->send(cmd::listUsers, unpacked);
    const auto frame = ann->awaitResponse(seq);
    ASSERT_TRUE(frame && frame->code == 0);
    wire::ListUsersByIdResp decoded;
    decoded.ParseFromArray(frame->payload.constData(), static_cast<int>(frame->payload.size()));
    EXPECT_EQ(decoded.users_size(), 2);

    // The device description exactly as the client sends it, with a five-byte negative int32.
    const QByteArray connect = QByteArray::fromHex("0a12"
                                                   "08031205322e302e32182c2a056d61636f73"
                                                   "10ffffffff0f");
    // Uses a new connection, so that this CONNECT is the first frame on it.
    auto fresh = RawClient::overTcp(sim->tcpPort());
    // The bytes go through the `QByteArray` overload of `send`, which frames them unchanged;
    // building the body with libprotobuf would not prove that this exact form is read.
    const auto answer = fresh->awaitResponse(fresh->send(cmd::connect, connect));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->code, 0);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace gwsim::test
