/*
 * Sends the envelope requests of one account and mirrors their answers into the database and into
 * live values that watchers follow. Fetch, create and draw share one path: ask, wait, then store
 * and notify if the service still exists. Reading wraps a fetch so that one runs at a time per
 * envelope, and the reread pass works through queued messages by way of their dialogs' blocs.
 * Because the service or its account can go away during a wait, both are tracked across the
 * suspensions.
 */
#include "app/core/envelopes/envelope_service.h"

#include "app/core/db/local_db.h"
#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/session/account_session.h"
#include "app/net/client.h"
#include "app/net/rpc_exceptions.h"
#include "shared/proto/messages/misc.h"

#include <cstdio>

namespace tovik {

EnvelopeService::EnvelopeService(AccountSession& account) : _account(account) {}

EnvelopeService::~EnvelopeService() = default;

void EnvelopeService::print(const QString& line) const {
    if (console) {
        console(line);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(line));
    }
}

EnvelopeService::LiveEnvelope& EnvelopeService::watch(const QString& dialogId,
                                                      std::int64_t messageId) {
    return of({dialogId, messageId});
}

// The one place where live values are made. Entries are not removed while the service lives, so
// the returned reference stays good; a logged-out account gives a new entry an empty value instead
// of touching the database.
EnvelopeService::LiveEnvelope& EnvelopeService::of(const Address& address) {
    auto found = _live.find(address);
    if (found == _live.end()) {
        std::shared_ptr<const proto::Lottery> stored;
        if (!_account.gone()) {
            if (auto row = _account.db().getEnvelope(address.first, address.second)) {
                stored = std::make_shared<const proto::Lottery>(std::move(*row));
            }
        }
        found = _live.emplace(address, std::make_unique<LiveEnvelope>(std::move(stored))).first;
    }
    return *found->second;
}

// The row is written before the live value changes, so a watcher that queries the database when
// notified finds the same record. After logout neither is touched.
void EnvelopeService::keep(const proto::Lottery& lottery) {
    if (_account.gone()) {
        return;
    }
    _account.db().upsertEnvelope(lottery);
    // Presence first: the getters of absent fields store their defaults.
    const Address address{lottery.hasDialogId() ? lottery.dialogId() : QString(),
                          lottery.hasMessageId() ? lottery.messageId() : 0};
    of(address).setValue(std::make_shared<const proto::Lottery>(lottery));
}

QCoro::Task<proto::Lottery> EnvelopeService::fetch(QString dialogId, std::int64_t messageId) {
    const auto self = vexo::weak(this);
    proto::GetLotteryReq request;
    request.setDialogId(dialogId);
    request.setMessageId(static_cast<std::int32_t>(messageId));
    auto asking = _account.client().getLottery(request);
    const proto::GetLotteryResp answer = co_await std::move(asking);
    // The answer is returned even when the service has gone during the wait; only the storing
    // depends on it.
    proto::Lottery lottery = answer.hasLottery() ? answer.lottery() : proto::Lottery();
    if (self) {
        keep(lottery);
    }
    co_return lottery;
}

QCoro::Task<void> EnvelopeService::read(QString dialogId, std::int64_t messageId) {
    const auto self = vexo::weak(this);
    const Address address{dialogId, messageId};
    // The insert is both test and claim: a second read of the same envelope returns at once,
    // without waiting for the first one's result.
    if (!_readsInFlight.insert(address).second) {
        co_return;
    }
    try {
        auto fetching = fetch(dialogId, messageId);
        co_await std::move(fetching);
    } catch (const RpcException& error) {
        // Printing uses members, so it needs the service alive. Otherwise control falls through to
        // the erase below, which lets a later read try again.
        if (!self) {
            co_return;
        }
        print(QStringLiteral("[envelope] read(%1, %2) failed: %3")
                  .arg(dialogId)
                  .arg(messageId)
                  .arg(error.toString()));
    } catch (...) {
        // Other exceptions reach the caller, but the claim is released first; left in the set, it
        // would turn each later read of this envelope into a no-op.
        if (self) {
            _readsInFlight.erase(address);
        }
        throw;
    }
    if (self) {
        _readsInFlight.erase(address);
    }
}

QCoro::Task<proto::Lottery> EnvelopeService::create(NewEnvelope envelope) {
    const auto self = vexo::weak(this);
    proto::LotteryRedPacket packet;
    packet.setTitle(envelope.title);
    packet.setAmount(envelope.amount);
    packet.setRandom(envelope.random);
    packet.setIncludeSender(envelope.includeSender);
    // The request carries only what the sender chooses; the record that is kept is the one the
    // service answers with.
    proto::Lottery asked;
    asked.setDialogId(envelope.dialogId);
    asked.setTotal(envelope.total);
    asked.setContent(proto::LotteryContentRedPacket{std::move(packet)});
    proto::CreateLotteryReq request;
    request.setLottery(asked);
    auto creating = _account.client().createLottery(request);
    const proto::CreateLotteryResp answer = co_await std::move(creating);
    proto::Lottery lottery = answer.hasLottery() ? answer.lottery() : proto::Lottery();
    if (self) {
        keep(lottery);
    }
    co_return lottery;
}

QCoro::Task<proto::Lottery> EnvelopeService::draw(proto::Lottery drawn) {
    const auto self = vexo::weak(this);
    proto::DrawLotteryReq request;
    // Only the id is sent, empty when the record has none. The rest of the passed record is
    // ignored, and the updated state comes from the answer.
    request.setLotteryId(drawn.hasId() ? drawn.id() : QString());
    auto drawing = _account.client().drawLottery(request);
    const proto::DrawLotteryResp answer = co_await std::move(drawing);
    proto::Lottery lottery = answer.hasLottery() ? answer.lottery() : proto::Lottery();
    if (self) {
        keep(lottery);
    }
    co_return lottery;
}

QCoro::Task<void> EnvelopeService::reread() {
    const auto self = vexo::weak(this);
    if (_account.gone()) {
        co_return;
    }
    // A snapshot of the queue, so deleting rows inside the loop does not disturb it. With A read,
    // B unlisted and C failing, A and B are deleted and C stays queued.
    const auto rows = _account.db().envelopeRereads();
    for (const auto& row : rows) {
        // Also covers the failure path, whose continue skips the check after the wait.
        if (!self || _account.gone()) {
            co_return;
        }
        auto& dialogs = _account.dialogServices().dialogs;
        if (dialogs.listed(row.dialogId)) {
            try {
                auto rereading = dialogs.blocFor(row.dialogId).reread(row.messageId);
                co_await std::move(rereading);
            } catch (const RpcException& error) {
                if (!self) {
                    co_return;
                }
                print(QStringLiteral("[envelope] reread(%1, %2) failed: %3")
                          .arg(row.dialogId)
                          .arg(row.messageId)
                          .arg(error.toString()));
                // Tried again at the next catch-up.
                continue;
            }
            if (!self || _account.gone()) {
                co_return;
            }
        }
        // Reached after a successful read or for an unlisted dialog. Deleting only now means that
        // a pass cut short by logout leaves the row for another one.
        _account.db().deleteEnvelopeReread(row.dialogId, row.messageId);
    }
}

EnvelopeService& wireEnvelopeService(AccountSession& graph) {
    // The graph's services take ownership, and the hook captures a plain reference, so it may be
    // called only while they keep the service.
    auto& envelopes = graph.services().adopt(std::make_unique<EnvelopeService>(graph));
    graph.hooks().catchUp.envelopes = [&envelopes] { return envelopes.reread(); };
    return envelopes;
}

} // namespace tovik
