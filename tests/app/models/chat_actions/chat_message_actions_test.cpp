/*
 * Runs the chat's message actions (delete, forward, pin and unpin) against a host whose callbacks
 * are all backed by the test fixture. Each callback either answers from a field the test sets,
 * such as the queue or the picked target, or records what it was asked to do. A test awaits an
 * action to its end with `runTask`, then compares the recorded requests, collapsed messages and
 * toasts. The records add up over a test, so later checks in the same test see the earlier calls
 * too.
 */
#include "app/l10n/current_l10n.h"
#include "app/models/chat_actions/chat_message_actions.h"
#include "tests/app/models/message_records.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>
#include <set>
#include <stdexcept>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

Message actionMessage(std::optional<std::int64_t> id, std::optional<QString> cid = {}) {
    Message message;
    message.id = id;
    message.clientMessageId = std::move(cid);
    return message;
}

// The client id wins over the message id, and the prefix keeps the two kinds apart. Id 11 with
// client id "done" becomes "cdone", and a message with neither becomes "m0".
QString keyOfActionMessage(const Message& message) {
    return message.clientMessageId ? "c" + *message.clientMessageId
                                   : "m" + QString::number(message.id.value_or(0));
}

class ChatMessageActionsTest : public ::testing::Test {
protected:
    ChatMessageActionsTest() {
        // The toasts are compared as English text, so the shared language must be set before a
        // test body runs.
        currentLanguage().setLocale(UiLocale{QStringLiteral("en"), {}, {}});
    }

    QCoro::Task<void> deleteOnService(std::vector<std::int64_t> ids, bool forEveryone) {
        // Recorded before the failure check, so a refused delete still shows up here; a refused
        // pin leaves no trace in `pins`. The throw happens inside a coroutine and so reaches
        // whoever awaits the task.
        deleteRequests.push_back({std::move(ids), forEveryone});
        if (serviceFails) {
            throw std::runtime_error("refused");
        }
        co_return;
    }
    QCoro::Task<void> pinOnService(std::int64_t id, bool notifyAll) {
        if (serviceFails) {
            throw std::runtime_error("refused");
        }
        pins.push_back({id, notifyAll});
        co_return;
    }
    QCoro::Task<void> unpinOnService(std::int64_t) {
        if (serviceFails) {
            throw std::runtime_error("refused");
        }
        co_return;
    }
    QCoro::Task<std::optional<QString>> pick() { co_return std::optional<QString>(pickedTarget); }
    QCoro::Task<void> enqueue(QString dialogId, std::vector<EnqueueMessage> requests) {
        for (const auto& request : requests) {
            // `std::get` throws if a request is of any other kind, so a forward that queues
            // something else fails the test.
            forwarded.push_back(
                {dialogId, std::get<EnqueueForward>(request.kind).message.messageId()});
        }
        co_return;
    }

    ChatActionsHost host() {
        ChatActionsHost h;
        h.queued = [this](const QString& cid) { return queue.count(cid) > 0; };
        // A message being sent can't be withdrawn and stays in the queue, because the first check
        // stops the erase. "q1" gives true, "q2" false, and an unknown id false since nothing is
        // erased.
        h.withdraw = [this](const QString& cid) { return !sending.count(cid) && queue.erase(cid); };
        h.collapse = [this](const Message& m) { collapsed.push_back(keyOfActionMessage(m)); };
        h.deleteSent = [this](std::vector<std::int64_t> ids, bool all) {
            return deleteOnService(std::move(ids), all);
        };
        h.pin = [this](std::int64_t id, bool notify) { return pinOnService(id, notify); };
        h.unpin = [this](std::int64_t id) { return unpinOnService(id); };
        h.heldWire = [](const Message& m) -> std::optional<proto::Message> {
            // Id 404 plays the message whose record is no longer held; any other id gets a text
            // message carrying that same id.
            if (m.id == 404) {
                return std::nullopt;
            }
            return test::message(static_cast<std::int32_t>(m.id.value_or(0)), 7,
                                 test::textContent("x"));
        };
        h.pickForwardTarget = [this] { return pick(); };
        h.enqueueOn = [this](QString id, std::vector<EnqueueMessage> requests) {
            return enqueue(std::move(id), std::move(requests));
        };
        h.openChat = [this](const QString& id) { opened.push_back(id); };
        h.clearSelection = [this] { ++selectionClears; };
        h.toast = [this](const QString& text) { toasts.push_back(text); };
        h.holdToast = [this](const QString& text) { toasts.push_back("hold:" + text); };
        return h;
    }

    std::set<QString> queue{"q1", "q2"};
    std::set<QString> sending{"q2"};
    bool serviceFails = false;
    std::optional<QString> pickedTarget;
    std::vector<std::pair<std::vector<std::int64_t>, bool>> deleteRequests;
    std::vector<std::pair<std::int64_t, bool>> pins;
    std::vector<std::pair<QString, std::int64_t>> forwarded;
    std::vector<QString> collapsed;
    std::vector<QString> opened;
    std::vector<QString> toasts;
    int selectionClears = 0;
    // Declared last, so the fields its callbacks use are built before it and destroyed after it.
    // "G-1" is the dialog the actions belong to, which the forward test relies on.
    ChatMessageActions actions{"G-1", host()};
};

// "q1" is withdrawn, while 10 and 11 go to the service together; "done" isn't in the queue, so 11
// counts as sent. The message with no id at all needs no request and just collapses. It comes last
// in the input but collapses before 10 and 11, because sent messages wait for the service's
// answer.
TEST_F(ChatMessageActionsTest, DeleteWithdrawsQueuedMessagesAndDeletesSentOnesInOneRequest) {
    test::runTask(actions.deleteMessages({actionMessage(std::nullopt, "q1"),
                                          actionMessage(std::nullopt, "q2"), actionMessage(10),
                                          actionMessage(11, "done"), actionMessage(std::nullopt)},
                                         true));
    EXPECT_EQ(selectionClears, 1);
    ASSERT_EQ(deleteRequests.size(), 1u);
    EXPECT_EQ(deleteRequests[0].first, (std::vector<std::int64_t>{10, 11}));
    EXPECT_TRUE(deleteRequests[0].second);
    // q2 is being sent: it stays.
    EXPECT_EQ(collapsed, (std::vector<QString>{"cq1", "m0", "m10", "cdone"}));
    EXPECT_EQ(toasts, (std::vector<QString>{"hold:Deleting…", "Message deleted"}));
}

// With nothing left for the service there is neither a progress toast nor a closing one.
TEST_F(ChatMessageActionsTest, DeletingOnlyQueuedMessagesAsksNoService) {
    test::runTask(actions.deleteMessages({actionMessage(std::nullopt, "q1")}, false));
    EXPECT_TRUE(deleteRequests.empty());
    EXPECT_TRUE(toasts.empty());
    EXPECT_EQ(collapsed, std::vector<QString>{"cq1"});
}

// The message collapses only once the service has accepted, so a refusal leaves it on the page.
// The exception ends as a toast and doesn't escape `deleteMessages`.
TEST_F(ChatMessageActionsTest, AFailedDeleteLeavesTheSentMessagesAndSaysSo) {
    serviceFails = true;
    test::runTask(actions.deleteMessages({actionMessage(10)}, false));
    EXPECT_TRUE(collapsed.empty());
    EXPECT_EQ(toasts.back(), "Failed to delete message");
}

TEST_F(ChatMessageActionsTest, ForwardKeepsOrderSkipsMissingAndOpensAnotherDialog) {
    test::runTask(actions.forward({actionMessage(3)}));
    EXPECT_TRUE(forwarded.empty()); // picker dismissed: the selection stays
    EXPECT_EQ(selectionClears, 0);

    pickedTarget = "U-5";
    // The order is that of the selection, not of the ids: 3 goes before 1, and 404 drops out
    // without stopping the rest.
    test::runTask(actions.forward({actionMessage(3), actionMessage(404), actionMessage(1)}));
    EXPECT_EQ(selectionClears, 1);
    EXPECT_EQ(forwarded, (std::vector<std::pair<QString, std::int64_t>>{{"U-5", 3}, {"U-5", 1}}));
    EXPECT_EQ(opened, std::vector<QString>{"U-5"});

    pickedTarget = "G-1";
    test::runTask(actions.forward({actionMessage(2)}));
    EXPECT_EQ(opened.size(), 1u); // the same dialog: stays on the page
}

// The list of toasts holds exactly the two failures, which also shows that the successful first
// pin says nothing.
TEST_F(ChatMessageActionsTest, PinAndUnpinFailuresShowTheirToasts) {
    test::runTask(actions.pin(5, false));
    EXPECT_EQ(pins, (std::vector<std::pair<std::int64_t, bool>>{{5, false}}));
    serviceFails = true;
    test::runTask(actions.pin(6, true));
    test::runTask(actions.unpin(5));
    EXPECT_EQ(toasts, (std::vector<QString>{"Couldn't pin, please try again",
                                            "Couldn't unpin, please try again"}));
}

// Reply comes first in both menus, and the flag only adds unpin after it.
TEST(PinPiecesTest, CounterAndBannerMenu) {
    EXPECT_EQ(pinCounterText(3), "3 / 100");
    EXPECT_EQ(pinMenuEntries(true),
              (std::vector<PinMenuEntry>{PinMenuEntry::reply, PinMenuEntry::unpin}));
    EXPECT_EQ(pinMenuEntries(false), std::vector<PinMenuEntry>{PinMenuEntry::reply});
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
