/*
 * Gives tests a session that records what a view model asks for and answers as the test decides,
 * plus builders for red packet data. create and draw note their argument and then wait on a
 * promise the test settles, while the other calls answer at once from public fields set
 * beforehand. Records go through one emitter for each dialog and message, shared by watch and
 * setRecord, so either may come first. The builders take and return lotteries by value, so calls
 * can be nested to add several shares.
 */
#pragma once

#include "app/pages/envelopes/envelope_session.h"
#include "vexo/src/async/promise.h"

#include <QDateTime>

#include <map>
#include <stdexcept>

namespace tovik::test {

// An envelope session whose answers the test gives: draws and saves wait on promises the test
// completes, records are watched values the test sets.
class FakeEnvelopeSession final : public EnvelopeSession {
public:
    // As the account's session ends every request (the connection fails what is still out when
    // it goes), a create or draw still waiting ends with a failure when the fake goes, so that
    // nothing that awaits it is left suspended for ever.
    ~FakeEnvelopeSession() override {
        // Both pointers are null until the first create or draw, hence the check.
        for (auto* pending : {created.get(), drawing.get()}) {
            if (pending) {
                pending->fail(std::make_exception_ptr(std::runtime_error("the session is gone")));
            }
        }
    }

    bool current() const override { return isCurrent; }
    std::int64_t myUid() const override { return me; }
    QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(nowMs); }

    QCoro::Task<proto::Lottery> create(EnvelopeDraft draft) override {
        drafts.push_back(draft);
        // Each call replaces the promise, so `created` reaches only the latest request. Settle one
        // before the model makes another; draw follows the same rule with `drawing`.
        created = std::make_unique<vexo::Promise<proto::Lottery>>();
        // The task is held in a local, so the suspended coroutine does not go back to the member,
        // which a later call replaces.
        auto waiting = created->result();
        co_return co_await std::move(waiting);
    }
    QCoro::Task<proto::Lottery> draw(proto::Lottery lottery) override {
        drawn.push_back(lottery);
        drawing = std::make_unique<vexo::Promise<proto::Lottery>>();
        auto waiting = drawing->result();
        co_return co_await std::move(waiting);
    }
    vexo::Unsubscribe watch(const QString& dialogId, std::int64_t messageId,
                            std::function<void(Lottery)> changed) override {
        auto& live = records[{dialogId, messageId}];
        if (!live) {
            live = std::make_unique<vexo::ValueEmitter<Lottery>>();
        }
        // The emitter is owned through a unique_ptr in the map, so its address stays the same when
        // other records are added. The listener keeps this raw pointer, which is good only while
        // the fake lives.
        auto* value = live.get();
        // The watcher hears the present value before watch returns, even if no record has been
        // set, and again on each later change.
        changed(value->value());
        return vexo::subscribe(*value, [value, changed] { changed(value->value()); });
    }
    // Only notes the request; no record arrives until the test calls setRecord.
    void read(const QString& dialogId, std::int64_t messageId) override {
        reads.emplace_back(dialogId, messageId);
    }
    std::optional<int> cachedMembers(std::int64_t) const override { return cachedCount; }
    QCoro::Task<int> members(std::int64_t) override {
        if (!freshCount) {
            // As this is a coroutine, the exception is stored in the task and comes out where the
            // caller awaits it, not at the call.
            throw std::runtime_error("no member list");
        }
        co_return *freshCount;
    }
    EnvelopeAvatar avatar(std::int64_t uid) const override {
        const auto found = avatars.find(uid);
        return found != avatars.end() ? found->second : EnvelopeAvatar{};
    }
    QString nickname(std::int64_t uid) const override {
        const auto found = names.find(uid);
        // A uid without an entry still gets a readable name, such as "User 1" for uid 1.
        return found != names.end() ? found->second : QStringLiteral("User %1").arg(uid);
    }
    // `loaded` is kept but not called, so a test that needs names to arrive late changes `names`
    // and then calls `onHydrated` itself.
    void hydrate(std::vector<std::int64_t> uids, std::function<void()> loaded) override {
        hydrated = std::move(uids);
        onHydrated = std::move(loaded);
    }
    QString writeTemporary(const QString& name, const QByteArray& text) override {
        if (failWrite) {
            // Thrown straight to the caller, before `written` changes, so a failed write leaves no
            // entry behind. Nothing touches the disk in either case, and the returned path is only
            // a label.
            throw std::runtime_error("disk full");
        }
        written[name] = text;
        return QStringLiteral("/private/") + name;
    }
    QCoro::Task<EnvelopeSaveOutcome> saveCopy(QString path, QString mimeType) override {
        saves.emplace_back(path, mimeType);
        co_return saveOutcome;
    }

    void setRecord(const QString& dialogId, std::int64_t messageId, proto::Lottery lottery) {
        auto& live = records[{dialogId, messageId}];
        if (!live) {
            live = std::make_unique<vexo::ValueEmitter<Lottery>>();
        }
        // Each call puts a new immutable object in the emitter, so a holder of the earlier record
        // keeps seeing the old data.
        live->setValue(std::make_shared<const proto::Lottery>(std::move(lottery)));
    }

    bool isCurrent = true;
    std::int64_t me = 1;
    // The same instant as the creation time withFakeShare gives, 2023-11-14T22:13:20Z, so shares
    // are drawn exactly "now" unless a test moves the clock.
    std::int64_t nowMs = 1'700'000'000'000;
    std::optional<int> cachedCount;
    std::optional<int> freshCount;
    std::map<std::int64_t, QString> names;
    std::map<std::int64_t, EnvelopeAvatar> avatars;
    bool failWrite = false;
    EnvelopeSaveOutcome saveOutcome = EnvelopeSaveOutcome::saved;

    std::vector<EnvelopeDraft> drafts;
    std::vector<proto::Lottery> drawn;
    std::unique_ptr<vexo::Promise<proto::Lottery>> created;
    std::unique_ptr<vexo::Promise<proto::Lottery>> drawing;
    std::map<std::pair<QString, std::int64_t>, std::unique_ptr<vexo::ValueEmitter<Lottery>>>
        records;
    std::vector<std::pair<QString, std::int64_t>> reads;
    std::vector<std::int64_t> hydrated;
    std::function<void()> onHydrated;
    std::map<QString, QByteArray> written;
    std::vector<std::pair<QString, QString>> saves;
};

// A red packet of `total` shares in dialog "g1", message 7, owned by `owner`.
inline proto::Lottery fakeRedPacket(std::int32_t owner, int total,
                                    QString title = QStringLiteral("Tea"), bool random = false) {
    proto::LotteryRedPacket packet;
    packet.setTitle(std::move(title));
    packet.setRandom(random);
    packet.setAmount(1250);
    proto::Lottery lottery;
    lottery.setId(QStringLiteral("L1"));
    lottery.setDialogId(QStringLiteral("g1"));
    lottery.setMessageId(7);
    lottery.setOwnerUid(owner);
    lottery.setTotal(total);
    lottery.setContent(proto::LotteryContentRedPacket{packet});
    return lottery;
}

// `lottery` with the signed-in user's share (uid `me`) of `amount` added.
inline proto::Lottery withFakeShare(proto::Lottery lottery, std::int32_t uid, std::int64_t amount,
                                    bool mine) {
    // The content must already be a red packet, as std::get throws std::bad_variant_access
    // otherwise. This is a copy, so the changed packet has to be put back with setContent at the
    // end.
    auto packet = std::get<proto::LotteryContentRedPacket>(lottery.content()).redPacket;
    proto::LotteryRedPacketShare share;
    share.setUid(uid);
    share.setAmount(amount);
    share.setCreatedAt(1'700'000'000'000);
    auto results = packet.results();
    results.push_back(share);
    packet.setResults(results);
    // The count follows the list: two nested calls on a packet of two shares give 2 of 2, which is
    // a fully drawn envelope.
    packet.setDrawnCount(static_cast<std::int32_t>(results.size()));
    if (mine) {
        packet.setMyShare(share);
    }
    lottery.setContent(proto::LotteryContentRedPacket{packet});
    return lottery;
}

} // namespace tovik::test
