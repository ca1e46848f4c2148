/*
 * Stands in for a chat dialog by answering both the ChatDialog and the MessageSource interface
 * from plain public fields. A test fills those fields, then code under test reads them through
 * `source()`, `messages()` and the lookups. Setting a field or adding a message tells no listener,
 * so a test that expects a reaction must call `changed()` afterwards. Calls that would act on a
 * real dialog, such as sending or marking read, are only counted or recorded for the test to
 * check.
 */
#pragma once

#include "app/core/dialogs/chat_viewer.h"
#include "app/models/chat/chat_dialog.h"
#include "app/models/message_mapper.h"
#include "app/models/previews.h"
#include "tests/app/models/fake_account.h"
#include "tests/app/models/message_records.h"
#include "vexo/src/async/promise.h"
#include "vexo/src/core/emitter.h"

#include <map>
#include <vector>

namespace tovik::test {

// One dialog held in memory: its record, its messages in shown order, the users, the outgoing
// queue's states and the edits on their way. Tests change the fields and call `changed()`, as
// the dialog's state notifies after every change.
class FakeChatDialog final : public ChatDialog, public MessageSource {
public:
    static constexpr std::int64_t kMe = 1;

    FakeAccount people;
    proto::Dialog record = groupDialog(3);
    std::vector<proto::Message> held;
    // Kept apart from `held`: hydrating hands this list out and leaves `held` as it is, so a test
    // can give the two different contents.
    std::vector<proto::Message> stored; // what `hydrate` reads from the database
    std::map<QString, PendingSendState> pending;
    std::map<std::int64_t, QByteArray> edits;
    vexo::PublicEmitter changes;
    bool removed = false;
    std::int64_t unread = 0;
    int unreadChatCount = 0;
    ChatHeaderInfo headerInfo = groupHeader();

    // The refetch: completes at once unless a test holds it.
    std::optional<vexo::Promise<void>> heldRefresh;
    std::function<void()> onRefresh; // runs before the refetch completes
    int refreshes = 0;
    int messageReads = 0;
    std::vector<std::int64_t> marked;
    int readShownCalls = 0;
    ChatViewer* viewer = nullptr;
    std::vector<QString> sent;
    std::vector<QString> retried;

    // `people.own` must equal what `ownUid()` returns, or the user lookups and the dialog would
    // disagree on whose messages are own. First and last message id both start at 1, a history
    // seen from its beginning.
    FakeChatDialog() {
        people.own = kMe;
        people.addUser(kMe, QStringLiteral("Me"));
        people.addUser(9, QStringLiteral("Zed"));
        record.setFirstMessageId(1);
        record.setLastMessageId(1);
    }

    void changed() { changes.notifyListeners(); }

    // Raises the record's last id but never lowers it: after id 5, adding an unconfirmed message
    // with id 0 leaves it at 5. The returned reference points into `held`, so the next `add` may
    // invalidate it.
    proto::Message& add(proto::Message message) {
        held.push_back(std::move(message));
        if (held.back().messageId() > record.lastMessageId()) {
            record.setLastMessageId(static_cast<std::int32_t>(held.back().messageId()));
        }
        return held.back();
    }
    proto::Message* find(std::int64_t id) {
        for (auto& m : held) {
            if (m.messageId() == id) {
                return &m;
            }
        }
        return nullptr;
    }

    // ChatDialog
    const MessageSource& source() override { return *this; }
    // Counts reads so a test can tell how often the list was fetched; `find` and `heldMessage`
    // don't count.
    const std::vector<proto::Message>& messages() override {
        ++messageReads;
        return held;
    }
    std::int64_t ownUid() const override { return kMe; }
    std::vector<vexo::Emitter*> changeSources() override { return {&changes}; }
    const std::vector<proto::Message>& hydrate() override { return stored; }
    QCoro::Task<void> refresh() override {
        // Counted before any wait, so a test can see that a held refetch has begun.
        ++refreshes;
        if (heldRefresh) {
            // Awaits a local copy, which lives in the coroutine frame, so a test may reset or
            // replace `heldRefresh` while this is suspended. If the await throws, `onRefresh` is
            // skipped.
            auto waiting = *heldRefresh;
            co_await waiting.result();
        }
        if (onRefresh) {
            onRefresh();
        }
    }
    void bindViewer(ChatViewer& v) override { viewer = &v; }
    void unbindViewer(ChatViewer& v) override {
        // Only the bound viewer can unbind itself; a late call from an earlier one leaves its
        // successor in place.
        if (viewer == &v) {
            viewer = nullptr;
        }
    }
    void readShown() override { ++readShownCalls; }
    QCoro::Task<void> markRead(std::int64_t messageId) override {
        marked.push_back(messageId);
        co_return;
    }
    bool removedFromGroup() const override { return removed; }
    ChatHeaderInfo header() const override { return headerInfo; }
    static ChatHeaderInfo groupHeader() {
        ChatHeaderInfo info;
        info.title = QStringLiteral("Tea Club");
        info.group = true;
        info.groupHeld = true;
        info.memberCount = 3;
        info.avatarId = 3;
        return info;
    }
    void sendText(const QString& text) override { sent.push_back(text); }
    void retrySend(const QString& clientMessageId) override { retried.push_back(clientMessageId); }
    std::int64_t unreadCount() const override { return unread; }
    int unreadChats() const override { return unreadChatCount; }

    // MessageSource
    const proto::User* knownUser(std::int64_t uid) const override { return people.knownUser(uid); }
    const proto::Dialog& dialog() const override { return record; }
    const proto::Message* heldMessage(std::int64_t messageId) const override {
        // The first match wins, so of several unconfirmed messages sharing id 0 only the earliest
        // is found.
        for (const auto& m : held) {
            if (m.messageId() == messageId) {
                return &m;
            }
        }
        return nullptr;
    }
    std::optional<QList<UrlMatch>> linkSpansOf(const proto::Message&) const override {
        // An empty list inside the optional, which differs from nullopt: there is an answer, and
        // it holds no links.
        return QList<UrlMatch>{};
    }
    bool draws(const proto::Message& m) const override { return MessageMapper::renders(m); }
    std::optional<PendingSendState> pendingStateFor(const QString& id) const override {
        const auto found = pending.find(id);
        return found == pending.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<QByteArray> editInFlight(std::int64_t messageId) const override {
        const auto found = edits.find(messageId);
        return found == edits.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<QString> previewOf(const proto::Message& m,
                                     const AppLocalizations& l10n) const override {
        // The namespace is needed because the member of the same name hides the free function
        // inside the class.
        return tovik::previewOf(m, people, l10n, record);
    }
    std::optional<SystemLine> systemLine(const proto::Message& m,
                                         const AppLocalizations& l10n) const override {
        return systemMessageLine(systemMessageOf(m), people, l10n, record);
    }
};

// A text message of the fake dialog.
inline proto::Message chatText(std::int32_t id, std::int32_t sender, const QString& text,
                               const QString& clientId = {}) {
    proto::Message m = message(id, sender, textContent(text));
    m.setDialogId(QStringLiteral("G-3"));
    // With no client id given, the field is left untouched rather than set to an empty string.
    if (!clientId.isEmpty()) {
        m.setClientMessageId(clientId);
    }
    return m;
}

} // namespace tovik::test
