#pragma once

#include <QHash>

#include <cstdint>
#include <mutex>

namespace gwsim {

// How many requests of each command arrived; written on the simulator's thread, read by tests.
class RequestCounter {
public:
    void count(std::uint16_t command) {
        std::lock_guard lock(_mutex);
        ++_counts[command];
    }
    int of(std::uint16_t command) const {
        std::lock_guard lock(_mutex);
        return _counts.value(command);
    }
    void reset() {
        std::lock_guard lock(_mutex);
        _counts.clear();
    }

private:
    mutable std::mutex _mutex;
    QHash<std::uint16_t, int> _counts;
};

} // namespace gwsim
