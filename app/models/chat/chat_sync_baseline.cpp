/*
 * Keeps a copy of the messages from the last run and works out how a newer list differs from it. A
 * full run calls reset; a later run asks deltaTo and, if it gets a delta and applies it, calls
 * advance with the same list and delta. A null delta means the caller has to do the full walk and
 * reset again.
 */
#include "app/models/chat/chat_sync_baseline.h"

namespace tovik {

// Until the next reset, deltaTo answers null, which forces a full walk.
void ChatSyncBaseline::clear() {
    _valid = false;
    _held.clear();
    _positions.clear();
}

void ChatSyncBaseline::reset(const std::vector<proto::Message>& held) {
    _held = held;
    _positions.clear();
    _positions.reserve(static_cast<qsizetype>(held.size()));
    index(held, 0);
    _valid = true;
}

// Copies only the changed records and the new tail. The delta must come from deltaTo on this same
// list, as its positions index both vectors. Changed records kept their ids, so only the tail
// needs indexing.
void ChatSyncBaseline::advance(const std::vector<proto::Message>& held, const Delta& delta) {
    for (const std::size_t position : delta.changed) {
        _held[position] = held[position];
    }
    const std::size_t formerSize = _held.size();
    _held.insert(_held.end(), held.begin() + static_cast<std::ptrdiff_t>(delta.appendedFrom),
                 held.end());
    index(_held, formerSize);
}

void ChatSyncBaseline::index(const std::vector<proto::Message>& held, std::size_t from) {
    for (std::size_t i = from; i < held.size(); ++i) {
        // Records without a positive id are not findable. For a repeated id the later position
        // wins.
        if (held[i].messageId() > 0) {
            _positions.insert(held[i].messageId(), i);
        }
    }
}

std::optional<ChatSyncBaseline::Delta>
ChatSyncBaseline::deltaTo(const std::vector<proto::Message>& held) const {
    // A shorter list means that a record left.
    if (!_valid || held.size() < _held.size()) {
        return std::nullopt;
    }
    Delta delta;
    delta.appendedFrom = _held.size();
    for (std::size_t i = 0; i < _held.size(); ++i) {
        const proto::Message& before = _held[i];
        const proto::Message& now = held[i];
        if (before == now) {
            continue;
        }
        // A record that gained its id (a confirmed placeholder) or swapped places goes through
        // the full walk, which replaces pending sections and keeps the order.
        if (before.messageId() != now.messageId() || before.messageId() <= 0 ||
            before.clientMessageId() != now.clientMessageId() ||
            delta.changed.size() == kMaxChangedInPlace) {
            // The limit is tested before the push, so 16 changed records still pass and the 17th
            // gives null.
            return std::nullopt;
        }
        delta.changed.push_back(i);
    }
    // New records with an id the baseline holds, or without an id, are not plain additions.
    for (std::size_t i = _held.size(); i < held.size(); ++i) {
        // With 5, 6, 7 in the baseline, a fourth record with id 8 gives appendedFrom 3, while one
        // with id 6 gives null.
        if (held[i].messageId() <= 0 || _positions.contains(held[i].messageId())) {
            return std::nullopt;
        }
    }
    return delta;
}

std::vector<std::size_t> ChatSyncBaseline::dependantsOf(const std::vector<proto::Message>& held,
                                                        const QHash<std::int64_t, bool>& ids) {
    std::vector<std::size_t> dependants;
    // Spares the walk over all held records when nothing can depend on a change.
    if (ids.isEmpty()) {
        return dependants;
    }
    for (std::size_t i = 0; i < held.size(); ++i) {
        const proto::Message& m = held[i];
        if ((m.repliedMessageId() > 0 && ids.contains(m.repliedMessageId())) ||
            (m.editMessageId() > 0 && ids.contains(m.editMessageId()))) {
            dependants.push_back(i);
        }
    }
    return dependants;
}

std::optional<std::size_t> ChatSyncBaseline::positionOf(std::int64_t messageId) const {
    const auto found = _positions.constFind(messageId);
    if (found == _positions.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

} // namespace tovik
