#pragma once

#include "shared/proto/messages/common_data.h"

#include <QSet>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tovik {

class DialogBloc;

// What is pinned in one dialog. The pinned ids are the bloc's dialog record's, the last one the
// most recent pin; a pinned message the client lacks is fetched once in the background.
class PinStore {
public:
    static constexpr int kLimit = 100;

    explicit PinStore(DialogBloc& bloc);

    int count() const;
    bool full() const { return count() >= kLimit; }
    bool isPinned(std::int64_t messageId) const;
    // The held or stored message; otherwise none, and a background fetch starts.
    std::optional<proto::Message> message(std::int64_t messageId);
    // The known pinned messages that show, most recent pin first.
    std::vector<proto::Message> live();
    std::optional<proto::Message> newest();

private:
    using FetchKey = std::pair<std::int64_t, bool>;

    DialogBloc& _bloc;
    // Fetches that run, or that ended without finding their message.
    QSet<FetchKey> _fetching;
};

} // namespace tovik
