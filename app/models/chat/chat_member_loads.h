#pragma once

#include "vexo/src/async/weak.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace tovik {

// When the chat screen of a group loads the group's member list: once when the screen opens,
// then whenever the group's member stamp differs from the stamp of the last completed load.
// A stamp is loaded once: while a load for it runs, further changes of the dialog start no
// second one. A load that ends after the screen closed records nothing.
class ChatMemberLoads final : public vexo::HasWeak {
public:
    using Stamp = std::function<std::int64_t()>;
    using Load = std::function<QCoro::Task<void>()>;

    // `loaded` runs after each completed load (the role, the mentions and the header follow).
    ChatMemberLoads(Stamp stamp, Load load, std::function<void()> loaded);
    ~ChatMemberLoads();

    // The screen opened: loads whatever the stamp.
    void start();
    // The dialog or the account changed: loads when the stamp moved.
    void follow();
    // The screen closed.
    void close() { _closed = true; }

    // The stamp read at the start of the last completed load; 0 before one completed.
    std::int64_t loadedStamp() const { return _loadedStamp; }
    // The stamp of the load that runs, if one does.
    const std::optional<std::int64_t>& running() const { return _running; }

private:
    QCoro::Task<void> run(std::int64_t stamp);

    Stamp _stamp;
    Load _load;
    std::function<void()> _loaded;
    std::int64_t _loadedStamp = 0;
    std::optional<std::int64_t> _running;
    bool _closed = false;
};

} // namespace tovik
