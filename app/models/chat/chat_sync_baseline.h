#pragma once

#include "shared/proto/messages/common_data.h"

#include <QHash>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tovik {

// The held messages as the chat diff last saw them. Comparing the next run's messages with it
// tells which records changed in place and which were added at the newest end, so that run maps
// only those (and the records that quote or edit them) instead of walking every section.
class ChatSyncBaseline {
public:
    // How the held messages differ from the baseline.
    struct Delta {
        std::vector<std::size_t> changed; // positions whose record changed, same id in place
        std::size_t appendedFrom = 0;     // records from this position on are new
        bool empty(std::size_t heldSize) const {
            return changed.empty() && appendedFrom == heldSize;
        }
    };

    // More changed records than this in one run are left to the full walk, which is cheaper
    // than many single updates.
    static constexpr std::size_t kMaxChangedInPlace = 16;

    bool valid() const { return _valid; }
    const std::vector<proto::Message>& held() const { return _held; }
    void clear();
    // What a full run saw.
    void reset(const std::vector<proto::Message>& held);
    // What a run that applied `delta` saw.
    void advance(const std::vector<proto::Message>& held, const Delta& delta);

    // Null when the messages differ in a way only the full walk handles: a record left or moved,
    // a record kept its place but changed its id or client id, or too many records changed.
    std::optional<Delta> deltaTo(const std::vector<proto::Message>& held) const;

    // The positions of the records that quote or edit one of `ids` (they map from them), in
    // `held`, which starts with the baseline's records.
    static std::vector<std::size_t> dependantsOf(const std::vector<proto::Message>& held,
                                                 const QHash<std::int64_t, bool>& ids);

    // The position of the record with this id, among the baseline's records.
    std::optional<std::size_t> positionOf(std::int64_t messageId) const;

private:
    void index(const std::vector<proto::Message>& held, std::size_t from);

    bool _valid = false;
    std::vector<proto::Message> _held;
    QHash<std::int64_t, std::size_t> _positions; // message id (> 0) -> position
};

} // namespace tovik
