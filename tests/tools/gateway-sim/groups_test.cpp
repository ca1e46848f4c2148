// Groups: creation, roles, hidden members, muting, leaving, dismissal.

#include "tests/tools/gateway-sim/sim_fixture.h"

namespace gwsim::test {
namespace {
namespace TOVIK_UNITY_ID {

// Checks group rules by sending the same kinds of request as three people of different rank and
// comparing the answers. SetUp signs in ann, ben and cat, who are owner, admin and ordinary member
// of the seeded club, gid 1 with dialog G-1. A test changes the group through one link, then looks
// at another for the notification or for what that person may now do. Refusals for lack of rights
// come back as 403. Steps within a test build on each other, because a role, a mute or a hidden
// member list stays in force for the requests that follow.
class GroupsTest : public SimTest {
protected:
    void SetUp() override {
        startSim();
        ann = signedIn(QStringLiteral("ann"), &annUid);
        ben = signedIn(QStringLiteral("ben"), &benUid);
        cat = signedIn(QStringLiteral("cat"), &catUid);
    }

    // Carries only the gid. The caller sets just the fields it wants to change.
    wire::UpdateGroupReq change(int gid) {
        wire::UpdateGroupReq request;
        request.set_gid(gid);
        return request;
    }

    std::unique_ptr<RawClient> ann, ben, cat;
    int annUid = 0, benUid = 0, catUid = 0;
};

TEST_F(GroupsTest, CreatingTellsEveryMember) {
    wire::CreateGroupReq create;
    create.set_name("  Readers ");
    create.add_members(benUid);
    create.add_members(benUid); // twice is once
    const auto group = ann->ok<wire::CreateGroupResp>(cmd::createGroup, create).group();
    EXPECT_EQ(group.name(), "Readers");
    EXPECT_EQ(group.owner_uid(), annUid);
    // The creator is a member without being listed: ann and ben make 2.
    EXPECT_EQ(group.member_count(), 2);

    EXPECT_EQ(ben->notification<wire::GroupUpdatedNotif>(notif::groupUpdated).group().gid(),
              group.gid());
    const auto line = ben->notification<wire::MessageCreatedNotif>(notif::messageCreated);
    EXPECT_EQ(line.messages(0).dialog_id(), "G-" + std::to_string(group.gid()));
    EXPECT_EQ(line.messages(0).type(), wire::MESSAGE_TYPE_SYSTEM);
    wire::SystemMessage system;
    system.ParseFromString(line.messages(0).content());
    EXPECT_TRUE(system.has_group_created());
    // Ben was listed twice but is a single target.
    EXPECT_EQ(system.targets_size(), 1);
    // Cat was not invited and so hears nothing of the group.
    EXPECT_EQ(cat->queuedNotifications(notif::groupUpdated), 0);

    // Trimming leaves nothing of this name. The member list is still filled in, so the name alone
    // causes the 400.
    create.set_name("   ");
    EXPECT_EQ(ann->call(cmd::createGroup, create).code, 400);
}

TEST_F(GroupsTest, RolesDecideWhoMayDoWhat) {
    // Seeded club (gid 1): ann owner, ben admin, cat member.
    auto hide = change(1);
    hide.set_hide_members(true);
    EXPECT_EQ(cat->call(cmd::updateGroup, hide).code, 403);
    // The request cat was refused, now from an admin. It takes effect and stays on, which the
    // member listing below relies on.
    EXPECT_TRUE(ben->ok<wire::UpdateGroupResp>(cmd::updateGroup, hide).group().hide_members());

    wire::ListGroupMembersReq members;
    members.set_gid(1);
    EXPECT_EQ(cat->call(cmd::listMembers, members).code, 403);
    // Hiding the list affects ordinary members only; an admin still sees all three.
    EXPECT_EQ(ben->ok<wire::ListGroupMembersResp>(cmd::listMembers, members).members_size(), 3);

    auto mute = change(1);
    mute.set_mute_all(true);
    ann->ok<wire::UpdateGroupResp>(cmd::updateGroup, mute);
    wire::SendMessageReq send;
    *send.mutable_message() = textMessage("G-1", "may I?", "g-1");
    EXPECT_EQ(cat->call(cmd::sendMessage, send).code, 403);
    send.mutable_message()->set_client_message_id("g-2");
    // Muting everyone spares the admin.
    EXPECT_EQ(ben->call(cmd::sendMessage, send).code, 0);

    // Only the owner changes roles; an admin cannot remove an admin.
    wire::UpdateGroupMemberReq promote;
    promote.set_gid(1);
    promote.set_uid(catUid);
    promote.set_role(wire::ROLE_ADMIN);
    EXPECT_EQ(ben->call(cmd::updateMember, promote).code, 403);
    // Cat has to become an admin here, or the removal below would not be a case of one admin
    // against another.
    EXPECT_EQ(ann->ok<wire::UpdateGroupMemberResp>(cmd::updateMember, promote).member().role(),
              wire::ROLE_ADMIN);
    wire::DeleteGroupMembersReq remove;
    remove.set_gid(1);
    remove.add_members(catUid);
    EXPECT_EQ(ben->call(cmd::deleteMembers, remove).code, 403);
    EXPECT_EQ(ann->call(cmd::deleteMembers, remove).code, 0);
    wire::ListGroupsReq list;
    const auto groups = cat->ok<wire::ListGroupsResp>(cmd::listGroups, list);
    ASSERT_EQ(groups.groups_size(), 1);
    // The removed member still finds the group in the list, marked deleted, instead of seeing it
    // vanish without a word.
    EXPECT_TRUE(groups.groups(0).deleted());
}

TEST_F(GroupsTest, AnOrdinaryMemberManagesNobody) {
    // Seeded club (gid 1): ann owner, ben admin, cat member.
    wire::DeleteGroupMembersReq remove;
    remove.set_gid(1);
    remove.add_members(benUid);
    EXPECT_EQ(cat->call(cmd::deleteMembers, remove).code, 403);
    // Overwrites the only entry, so the request now names ann in place of ben.
    remove.set_members(0, annUid);
    EXPECT_EQ(cat->call(cmd::deleteMembers, remove).code, 403);
    EXPECT_EQ(ben->call(cmd::deleteMembers, remove).code, 403) << "nobody removes the owner";
    wire::UpdateGroupMemberReq promote;
    promote.set_gid(1);
    promote.set_uid(catUid);
    promote.set_role(wire::ROLE_ADMIN);
    EXPECT_EQ(cat->call(cmd::updateMember, promote).code, 403);
    wire::AddGroupMembersReq add;
    add.set_gid(1);
    // Ann already belongs to the group, yet the answer is 403: cat's role settles it.
    add.add_members(annUid);
    EXPECT_EQ(cat->call(cmd::addMembers, add).code, 403);
    auto mute = change(1);
    mute.set_mute_all(true);
    EXPECT_EQ(cat->call(cmd::updateGroup, mute).code, 403);
    wire::ListGroupMembersReq members;
    members.set_gid(1);
    // Members are not hidden in this test, so cat may count them: still three after all the
    // refusals.
    EXPECT_EQ(cat->ok<wire::ListGroupMembersResp>(cmd::listMembers, members).members_size(), 3)
        << "nothing changed";
}

TEST_F(GroupsTest, HiddenHistoryStartsNewMembersAtTheirJoin) {
    auto hide = change(1);
    hide.set_hide_history_messages(true);
    // Must be in force before dan is added, since his view of the history begins at his join.
    ann->ok<wire::UpdateGroupResp>(cmd::updateGroup, hide);
    // Signed in before being added, so that his link is there to receive the dialog update.
    auto dan = signedIn(QStringLiteral("dan"));
    wire::AddGroupMembersReq add;
    add.set_gid(1);
    add.add_members(sim->uidOf(QStringLiteral("dan")));
    const auto added = ann->ok<wire::AddGroupMembersResp>(cmd::addMembers, add);
    ASSERT_EQ(added.added_members_size(), 1);
    EXPECT_EQ(added.added_members(0).role(), wire::ROLE_NORMAL);

    const auto dialog = dan->notification<wire::DialogUpdatedNotif>(notif::dialogUpdated);
    // An id above 1 means his dialog starts later than the club's first message.
    EXPECT_GT(dialog.dialogs(0).first_message_id(), 1);
    wire::ListMessagesReq history;
    history.set_dialog_id("G-1");
    // The range reaches well past his join point on purpose: leaving out the older messages is up
    // to the server.
    history.set_message_id_to(1000);
    const auto seen = dan->ok<wire::ListMessagesResp>(cmd::listMessages, history);
    for (const auto& message : seen.messages()) {
        EXPECT_GE(message.message_id(), dialog.dialogs(0).first_message_id());
    }
}

TEST_F(GroupsTest, LeavingAndDismissing) {
    wire::LeaveGroupReq leave;
    leave.set_gid(1);
    EXPECT_EQ(ann->call(cmd::leaveGroup, leave).code, 403); // the owner dismisses instead
    EXPECT_EQ(cat->call(cmd::leaveGroup, leave).code, 0);
    // Refused the second time because cat is no longer a member.
    EXPECT_EQ(cat->call(cmd::leaveGroup, leave).code, 403);
    // Throws away whatever cat's leaving queued, so the group update read below is the one from
    // the dismissal.
    ben->drainNotifications(100);

    wire::DismissGroupReq dismiss;
    dismiss.set_gid(1);
    EXPECT_EQ(ben->call(cmd::dismissGroup, dismiss).code, 403);
    EXPECT_EQ(ann->call(cmd::dismissGroup, dismiss).code, 0);
    const auto update = ben->notification<wire::GroupUpdatedNotif>(notif::groupUpdated);
    EXPECT_TRUE(update.group().deleted());
    wire::SendMessageReq send;
    *send.mutable_message() = textMessage("G-1", "anyone?", "x");
    // Even an admin cannot write once the group is dismissed.
    EXPECT_EQ(ben->call(cmd::sendMessage, send).code, 403);
}

TEST_F(GroupsTest, EnvelopesShareOutTheAmount) {
    wire::CreateLotteryReq create;
    auto* lottery = create.mutable_lottery();
    lottery->set_dialog_id("G-1");
    // Two shares for the two members other than ann, who is excluded as sender below.
    lottery->set_total(2);
    auto* packet = lottery->mutable_red_packet();
    packet->set_title("Happy Friday");
    packet->set_amount(1000);
    // With a random split the single shares cannot be predicted, so the test checks only their
    // sum: 300 and 700 would do as well as 500 and 500.
    packet->set_random(true);
    packet->set_include_sender(false);
    const auto created = ann->ok<wire::CreateLotteryResp>(cmd::createLottery, create).lottery();
    EXPECT_FALSE(created.id().empty());
    EXPECT_GT(created.finished_at(), created.created_at());
    const auto announcement = cat->notification<wire::MessageCreatedNotif>(notif::messageCreated);
    EXPECT_EQ(announcement.messages(0).type(), wire::MESSAGE_TYPE_LOTTERY);
    // The announcement and the envelope share one message id, which is how getLottery finds it
    // below.
    EXPECT_EQ(announcement.messages(0).message_id(), created.message_id());

    wire::DrawLotteryReq draw;
    draw.set_lottery_id(created.id());
    EXPECT_EQ(ann->call(cmd::drawLottery, draw).code, 403);
    const auto first = ben->ok<wire::DrawLotteryResp>(cmd::drawLottery, draw).lottery();
    // Drawing twice returns the share already held and uses up no other. Otherwise none would be
    // left for cat and the count of 2 below would not hold.
    const auto again = ben->ok<wire::DrawLotteryResp>(cmd::drawLottery, draw).lottery();
    EXPECT_EQ(again.red_packet().my_share().amount(), first.red_packet().my_share().amount());
    const auto second = cat->ok<wire::DrawLotteryResp>(cmd::drawLottery, draw).lottery();
    EXPECT_EQ(second.red_packet().drawn_count(), 2);
    EXPECT_EQ(second.red_packet().results(0).amount() + second.red_packet().results(1).amount(),
              1000);

    wire::GetLotteryReq get;
    get.set_dialog_id("G-1");
    get.set_message_id(created.message_id());
    const auto state = ann->ok<wire::GetLotteryResp>(cmd::getLottery, get).lottery();
    // The sender may look at the results but has no share of her own.
    EXPECT_FALSE(state.red_packet().has_my_share());
    EXPECT_EQ(state.red_packet().results_size(), 2);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace gwsim::test
