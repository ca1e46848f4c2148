/*
 * Keeps the armed faults in order under one mutex, so that one thread can arm them while another
 * takes them. take() hands out a copy of the first match and counts it down.
 */
#include "tools/gateway-sim/src/http_faults.h"

namespace gwsim {

namespace {

bool matches(const HttpMatch& match, HttpRoute route, const QString& fileId, int part,
             const QString& host) {
    return match.route == route && (match.fileId.isEmpty() || match.fileId == fileId) &&
           (!match.part || *match.part == part) &&
           (match.host.isEmpty() || match.host.compare(host, Qt::CaseInsensitive) == 0);
}

} // namespace

void HttpFaults::script(HttpMatch match, HttpFault fault) {
    std::lock_guard lock(_mutex);
    const int times = fault.times;
    _armed.push_back(Armed{std::move(match), std::move(fault), times});
}

void HttpFaults::clear() {
    std::lock_guard lock(_mutex);
    _armed.clear();
}

std::optional<HttpFault> HttpFaults::take(HttpRoute route, const QString& fileId, int part,
                                          const QString& host) {
    std::lock_guard lock(_mutex);
    for (auto it = _armed.begin(); it != _armed.end(); ++it) {
        if (!matches(it->match, route, fileId, part, host)) {
            continue;
        }
        HttpFault fault = it->fault;
        // Armed with `times` 2, a fault is handed out twice and erased the second time; with 0 it
        // skips the countdown and stays. The copy comes first because erasing destroys the
        // element.
        if (it->remaining > 0 && --it->remaining == 0) {
            _armed.erase(it);
        }
        return fault;
    }
    return std::nullopt;
}

} // namespace gwsim
