#pragma once

#include "app/core/db/local_db.h"
#include "app/core/dialogs/chat_viewer.h"
#include "app/core/dialogs/dialog_bloc.h"
#include "shared/proto/messages/message_content.h"
#include "tests/app/core/dialogs/dialogs_test_support.h"

#include <optional>
#include <vector>

namespace tovik::test {

// A signed-in account (Alice against the simulator) whose dialog list gets made-up dialogs with
// chosen pointers and held messages. The service does not know them: their receipts fail and
// stay stored.
inline constexpr std::int64_t kFuture = 4'000'000'000'000;

// What one held message is, for the counting rules.
enum class Held { other, own, deletedOther, editRecord, systemWithoutLine };

struct HeldMessage {
    std::int32_t id;
    Held kind;
};

struct Pointers {
    std::int32_t read = 0;
    std::int32_t last = 0;
    std::int32_t unread = 0;
    std::int32_t delivered = 0;
    std::int32_t checked = 0;
};

inline QByteArray textContentBytes(const QString& body) {
    proto::Text text;
    text.setText(body);
    return proto::Content(proto::Content::Fields{.content = proto::ContentContentText{text}})
        .toBytes();
}

class FakeViewer final : public ChatViewer {
public:
    bool atBottom = true;
    std::int64_t maxVisible = 0;

    bool isAtBottom() const override { return atBottom; }
    std::int64_t maxVisibleMessageId() const override { return maxVisible; }
};

class MadeUpDialogTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        start(
            [this](AccountSession& graph) { wireDialogsAlone(graph, makeDialogDisplay, &queue); });
        signIn("alice", "alice123");
        // The catch-up's first sweep is over, so nothing sweeps the made-up dialogs meanwhile.
        ASSERT_TRUE(waitUntil([&] { return services().dialogs.sweeps() > 0; }));
        runTask(services().dialogs.loadDialogs());
    }

    DialogServices& services() { return graph().dialogServices(); }
    std::int64_t own() { return services().ownUid(); }

    proto::Dialog record(const QString& id, const Pointers& p) {
        proto::Dialog dialog;
        dialog.setDialogId(id);
        dialog.setLastUpdated(kFuture);
        dialog.setMaxReadMessageId(p.read);
        dialog.setLastMessageId(p.last);
        dialog.setUnreadCount(p.unread);
        dialog.setMaxDeliveredMessageId(p.delivered);
        dialog.setMaxCheckedMessageId(p.checked);
        return dialog;
    }

    proto::Message message(const QString& dialogId, HeldMessage held) {
        proto::Message m;
        m.setDialogId(dialogId);
        m.setMessageId(held.id);
        m.setTimestamp(1000 + held.id);
        m.setSenderUid(static_cast<std::int32_t>(held.kind == Held::own ? own() : own() + 1000));
        m.setContent(textContentBytes(QStringLiteral("message %1").arg(held.id)));
        switch (held.kind) {
        case Held::deletedOther:
            m.setDeleted(true);
            break;
        case Held::editRecord:
            m.setType(proto::MessageType::edit);
            m.setEditMessageId(held.id - 1);
            break;
        case Held::systemWithoutLine:
            m.setType(proto::MessageType::system);
            m.setContent(QByteArray("\xff\xff\xff", 3));
            break;
        default:
            break;
        }
        return m;
    }

    // A made-up dialog with these pointers and held messages, and its state.
    DialogBloc& dialog(const QString& id, const Pointers& p, const std::vector<HeldMessage>& held) {
        services().dialogs.appendUnstored(record(id, p));
        DialogBloc& bloc = services().dialogs.blocFor(id);
        for (const auto& h : held) {
            bloc.messages().push_back(message(id, h));
        }
        return bloc;
    }

    std::optional<std::int64_t> storedReceipt(const QString& id) {
        return graph().db().getSyncOffset(db::LocalDb::readSyncKey(id));
    }

    FakeQueue queue;
    // Outlives the account graph, so a failed test leaves no dangling viewer bound.
    FakeViewer viewer;
};

} // namespace tovik::test
