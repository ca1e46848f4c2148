/*
 * Drives and watches the outgoing message queue for the queue tests. StateTrail listens to the
 * queue and at each notification pairs a message's live state with the state of its stored row;
 * its queries are computed from these pairs afterwards. QueueTest signs alice in, then lets a test
 * enqueue a text, look for it in the queue, the database and the held messages, and wait across a
 * lost link. SetUp has to succeed first, because the helpers use the signed-in account.
 */
#include "tests/app/services/queue_test_support.h"

#include "app/core/records/record_extensions.h"

#include <algorithm>

namespace tovik::test {

// The queue and the database are held by reference and must outlive the trail. Nothing is recorded
// before the first notification, so the trail starts empty.
StateTrail::StateTrail(PendingMessageManager& queue, db::LocalDb& db, QString dialogId, QString cid)
    : _queue(queue), _db(db), _dialogId(std::move(dialogId)), _cid(std::move(cid)) {
    _listener = _queue.addListener([this] { record(); });
}

StateTrail::~StateTrail() {
    // The callback captures `this`, so it must be gone before the trail is.
    _queue.removeListener(_listener);
}

void StateTrail::record() {
    const auto stored = _db.getPendingMessage(_dialogId, _cid);
    // A missing row and a row without a state both give an empty stored state; the last field
    // tells them apart.
    Step step{_queue.stateFor(_cid), stored ? stored->state : std::nullopt, stored.has_value()};
    if (_steps.empty() || !(_steps.back() == step)) {
        _steps.push_back(step);
    }
}

std::vector<std::optional<PendingSendState>> StateTrail::live() const {
    std::vector<std::optional<PendingSendState>> states;
    for (const auto& step : _steps) {
        // Two steps may differ in their stored half only, so equal neighbours are merged: Sending,
        // Sending, none becomes Sending, none.
        if (states.empty() || states.back() != step.live) {
            states.push_back(step.live);
        }
    }
    return states;
}

std::vector<PendingSendState> StateTrail::stored() const {
    std::vector<PendingSendState> states;
    for (const auto& step : _steps) {
        // Steps without a stored state are skipped, so the same state before and after such a gap
        // appears once.
        if (step.stored && (states.empty() || states.back() != *step.stored)) {
            states.push_back(*step.stored);
        }
    }
    return states;
}

bool StateTrail::resentAfterRestartWhileOnTheWire() const {
    return std::any_of(_steps.begin(), _steps.end(), [](const Step& step) {
        return step.live == PendingSendState::Sending &&
               step.stored == PendingSendState::WaitingForNetwork;
    });
}

void QueueTest::SetUp() {
    SessionTest::SetUp();
    start(&QueueTest::wire);
    signIn("alice", "alice123");
    // twoDialogs() needs two entries, and a test that began before the list was filled would not
    // find them.
    ASSERT_TRUE(waitUntil([&] {
        return services().dialogs.sweeps() > 0 && services().dialogs.dialogs().size() >= 2;
    }));
}

QString QueueTest::directDialog() {
    return directDialogOf("alice", "bob");
}

std::pair<QString, QString> QueueTest::twoDialogs() {
    const QString first = directDialog();
    for (const auto& dialog : services().dialogs.dialogs()) {
        if (dialog->dialogId() != first) {
            return {first, dialog->dialogId()};
        }
    }
    ADD_FAILURE() << "alice has one dialog only";
    return {first, first};
}

QString QueueTest::enqueue(const QString& dialogId, const QString& text) {
    const QString cid = freshCid();
    const QString queued =
        runTask(bloc(dialogId).enqueueMessage(EnqueueMessage::text(text, {}, {}, cid)));
    EXPECT_EQ(queued, cid);
    return cid;
}

std::optional<PendingMessage> QueueTest::row(const QString& dialogId, const QString& cid) {
    return graph().db().getPendingMessage(dialogId, cid);
}

std::vector<proto::Message> QueueTest::held(const QString& dialogId, const QString& cid) {
    std::vector<proto::Message> found;
    for (const auto& m : services().messages.listFor(dialogId)) {
        if (m.clientMessageId() == cid) {
            found.push_back(m);
        }
    }
    return found;
}

std::optional<proto::Dialog> QueueTest::storedDialog(const QString& dialogId) {
    for (auto& record : graph().db().getAllDialogs()) {
        if (record.dialogId() == dialogId) {
            return record;
        }
    }
    return std::nullopt;
}

bool QueueTest::finalised(const QString& dialogId, const QString& cid) {
    const auto copies = held(dialogId, cid);
    // The size is tested before front(), which must not be called on an empty vector.
    return !queue().stateFor(cid) && !row(dialogId, cid) && copies.size() == 1 &&
           copies.front().messageId() > 0;
}

void QueueTest::waitForLinkDown() {
    ASSERT_TRUE(waitUntil([&] { return !auth().handshakeDone(); }));
}

bool QueueTest::waitReconnecting(const std::function<bool()>& done,
                                 std::chrono::milliseconds limit) {
    return waitUntil(
        [&] {
            // Asked first, so that no reconnect is requested once the condition holds.
            if (done()) {
                return true;
            }
            session().reconnectNow();
            return false;
        },
        limit);
}

QString textOf(const proto::Message& message) {
    const auto content = proto::contentOf(message.content().toByteArray());
    const auto* text =
        content ? std::get_if<proto::ContentContentText>(&content->content()) : nullptr;
    // Empty for content that cannot be decoded or is not a text, as well as for an empty text.
    return text ? text->text.text() : QString();
}

} // namespace tovik::test
