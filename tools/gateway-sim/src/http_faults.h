#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

namespace gwsim {

// The HTTP routes of the simulator.
enum class HttpRoute {
    upload,   // PUT of one upload part
    download, // GET of a stored file
    config,   // POST /api of the configuration endpoint
    resolve,  // GET /resolve, the DNS-over-HTTPS style answer
};

// Which requests a fault applies to.
struct HttpMatch {
    HttpRoute route = HttpRoute::upload;
    // Only requests for this file id (upload, download); empty: any file.
    QString fileId;
    // Only this part of an upload (its index among the instructions); nothing: any part.
    std::optional<int> part;
    // Only requests whose Host header names this host (port left out); empty: any host.
    QString host;
};

// How to answer a matching request instead of normally. Apart from `status`, the request is
// carried out as usual (an upload part is stored): only its answer changes.
struct HttpFault {
    // Answer with this status and a short text body; the request is not carried out.
    std::optional<int> status;
    // Answer 200 with this body in place of the real one (configuration endpoint, /resolve).
    std::optional<QByteArray> body;
    // Answer only after this long.
    std::chrono::milliseconds delay{0};
    // Never answer: not a byte goes back, and the connection stays open until the client closes
    // it or the simulator stops.
    bool stall = false;
    // Send the head announcing the whole body, half of the body, then close the connection.
    bool closeMidBody = false;
    // Send the body in chunks (Transfer-Encoding: chunked), without a Content-Length.
    bool chunked = false;
    // Send no Content-Length and no chunks: the body ends when the connection closes.
    bool noContentLength = false;
    // A slow host: the body goes out at this pace (0: as fast as the client reads).
    qint64 bytesPerSecond = 0;
    // How many matching requests it applies to; 0 means every one from now on.
    int times = 1;
};

// HTTP faults that tests arm from their own thread and the simulator takes on its thread. Scripts
// are tried in the order they were armed; the first that matches a request applies to it.
class HttpFaults {
public:
    void script(HttpMatch match, HttpFault fault);
    void clear();

    // Taken by the simulator for each request: the fault that applies, if any.
    std::optional<HttpFault> take(HttpRoute route, const QString& fileId, int part,
                                  const QString& host);

private:
    struct Armed {
        HttpMatch match;
        HttpFault fault;
        int remaining = 0; // 0: forever
    };

    std::mutex _mutex;
    std::vector<Armed> _armed;
};

} // namespace gwsim
