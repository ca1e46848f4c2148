#include "app/models/chat/chat_member_loads.h"

#include "vexo/src/core/detach.h"

namespace tovik {

ChatMemberLoads::ChatMemberLoads(Stamp stamp, Load load, std::function<void()> loaded)
    : _stamp(std::move(stamp)), _load(std::move(load)), _loaded(std::move(loaded)) {}

ChatMemberLoads::~ChatMemberLoads() = default;

void ChatMemberLoads::start() {
    if (!_closed && !_running) {
        vexo::detach(run(_stamp()));
    }
}

void ChatMemberLoads::follow() {
    if (_closed) {
        return;
    }
    const std::int64_t stamp = _stamp();
    if (stamp == _loadedStamp || _running == stamp) {
        return;
    }
    vexo::detach(run(stamp));
}

QCoro::Task<void> ChatMemberLoads::run(std::int64_t stamp) {
    const auto self = vexo::weak(this);
    _running = stamp;
    try {
        co_await _load();
    } catch (...) {
        // The load's own failures are its business; the stamp counts as loaded all the same,
        // so that a refused list is not asked for again until the members change.
    }
    if (!self) {
        co_return;
    }
    if (_running == stamp) {
        _running.reset();
    }
    if (_closed) {
        co_return;
    }
    _loadedStamp = stamp;
    if (_loaded) {
        _loaded();
    }
}

} // namespace tovik
