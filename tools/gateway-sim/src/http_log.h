#pragma once

#include "tools/gateway-sim/src/http_faults.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

namespace gwsim {

// One HTTP request as the simulator saw it.
struct HttpRecord {
    QString method;
    // Nothing for a path the simulator does not serve.
    std::optional<HttpRoute> route;
    // The path without its query: the query of a file URL is its access token.
    QString path;
    // The Host header without its port.
    QString host;
    QByteArray contentType;
    // The request body of the configuration endpoint (file bodies are not kept here).
    QByteArray body;
    QString fileId;
    int part = -1;
    // The status answered; 0 while unanswered and for a stalled request.
    int status = 0;
};

// What the HTTP side saw: every request in arrival order, and how many upload PUTs were in flight
// at once (from the first byte of the request until its answer was sent or its connection
// closed). Written on the simulator's thread, read by tests.
class HttpLog {
public:
    // Returns the record's index for `answered`.
    int add(HttpRecord record) {
        std::lock_guard lock(_mutex);
        _records.push_back(std::move(record));
        return static_cast<int>(_records.size()) - 1;
    }
    void answered(int index, int status) {
        std::lock_guard lock(_mutex);
        if (index >= 0 && index < static_cast<int>(_records.size())) {
            _records[static_cast<std::size_t>(index)].status = status;
        }
    }
    std::vector<HttpRecord> records() const {
        std::lock_guard lock(_mutex);
        return _records;
    }
    int putCount(const QString& fileId, int part) const {
        std::lock_guard lock(_mutex);
        int count = 0;
        for (const HttpRecord& record : _records) {
            count +=
                record.route == HttpRoute::upload && record.fileId == fileId && record.part == part;
        }
        return count;
    }

    void putStarted() {
        std::lock_guard lock(_mutex);
        _peakPuts = std::max(_peakPuts, ++_putsInFlight);
    }
    void putEnded() {
        std::lock_guard lock(_mutex);
        --_putsInFlight;
    }
    int putsInFlight() const {
        std::lock_guard lock(_mutex);
        return _putsInFlight;
    }
    int peakConcurrentPuts() const {
        std::lock_guard lock(_mutex);
        return _peakPuts;
    }
    void clear() {
        std::lock_guard lock(_mutex);
        _records.clear();
        _peakPuts = _putsInFlight;
    }

private:
    mutable std::mutex _mutex;
    std::vector<HttpRecord> _records;
    int _putsInFlight = 0;
    int _peakPuts = 0;
};

} // namespace gwsim
