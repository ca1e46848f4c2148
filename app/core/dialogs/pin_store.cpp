/*
 * Serves one dialog's pinned messages from what its bloc holds, starting a background fetch for a
 * missing one and answering none meanwhile. Both list queries go through that single lookup, so
 * asking what to show also gets missing pins loaded.
 */
#include "app/core/dialogs/pin_store.h"

#include "app/core/dialogs/dialog_bloc.h"
#include "app/net/rpc_exceptions.h"
#include "vexo/src/core/detach.h"

namespace tovik {

PinStore::PinStore(DialogBloc& bloc) : _bloc(bloc) {}

int PinStore::count() const {
    return static_cast<int>(_bloc.dialog().pinnedMessageIds().size());
}

bool PinStore::isPinned(std::int64_t messageId) const {
    return _bloc.dialog().pinnedMessageIds().contains(static_cast<std::int32_t>(messageId));
}

std::optional<proto::Message> PinStore::message(std::int64_t messageId) {
    auto found = _bloc.held(messageId);
    const FetchKey key{messageId, isPinned(messageId)};
    if (found || _fetching.contains(key)) {
        return found;
    }
    // Marked before the task starts, since it may finish at once. The pinned flag is part of the
    // key, so id 42 missed as {42, false} gets a new try as {42, true} once pinned.
    _fetching.insert(key);
    // The store lives as long as its bloc.
    vexo::detach([](vexo::Weak<DialogBloc> bloc, FetchKey key) -> QCoro::Task<void> {
        try {
            auto fetching = bloc->fetchMessage(key.first);
            co_await std::move(fetching);
            // A fetch that ends without the message keeps its key, so later lookups do not ask
            // again; an RpcException clears it instead.
            if (bloc && bloc->held(key.first) && !bloc->disposed()) {
                bloc->pins()._fetching.remove(key);
            }
        } catch (const RpcException&) {
            if (bloc) {
                bloc->pins()._fetching.remove(key);
            }
        }
    }(vexo::weak(&_bloc), key));
    return std::nullopt;
}

std::vector<proto::Message> PinStore::live() {
    std::vector<proto::Message> result;
    const auto ids = _bloc.dialog().pinnedMessageIds();
    for (auto it = ids.crbegin(); it != ids.crend(); ++it) {
        if (auto m = message(*it); m && _bloc.draws(*m)) {
            result.push_back(*m);
        }
    }
    return result;
}

std::optional<proto::Message> PinStore::newest() {
    const auto ids = _bloc.dialog().pinnedMessageIds();
    // With ids 3, 8, 5 and only 5 missing, this starts a fetch for 5 and returns 8 if it draws,
    // without looking up 3.
    for (auto it = ids.crbegin(); it != ids.crend(); ++it) {
        if (auto m = message(*it); m && _bloc.draws(*m)) {
            return m;
        }
    }
    return std::nullopt;
}

} // namespace tovik
