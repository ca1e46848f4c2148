/*
 * Sends HTTP requests through Qt, either as one exchange under a total time limit or as a streamed
 * transfer limited only in its silence. All three senders pass through prepare(), which refuses
 * URLs that are not permitted and redirects the connection, and track(), which remembers replies
 * for abort(). They then wait signal by signal and look at the reply's state again after a
 * wake-up, through a QPointer, since the reply can be destroyed meanwhile. openStream() hands the
 * reply and its stall watch on to a QtResponseStream once the status is known. Failures are thrown
 * as HttpFailure, except that an upload rethrows its body source's own error.
 */
#include "app/core/http/http_client.h"

#include "vexo/src/async/promise.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/core/timers.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <qcoro/qcoronetworkreply.h>

#include <cstring>

namespace tovik {
namespace {

// How much of a streamed response Qt may hold before the reader takes it, and the most one read
// hands out: a download keeps this much in memory whatever the size of the file.
constexpr qint64 kStreamBuffer = 1 << 20;
constexpr qint64 kStreamChunk = 256 * 1024;

bool isLoopbackHost(const QString& host) {
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

HttpFailure refused(const QUrl& url) {
    // The query is cut because it may carry tokens that do not belong in an error message;
    // toDisplayString() leaves out the password as well.
    return HttpFailure("refused URL " + url.toDisplayString(QUrl::RemoveQuery).toStdString());
}

HttpFailure stalledFor(std::chrono::milliseconds limit) {
    return HttpFailure("no byte moved for " + std::to_string(limit.count()) + " ms");
}

// Waits for one of a reply's signals. Awaiting QCoro's signal wrappers on a reply that dies
// during the wait can crash QCoro 0.8; a completer only ever hears from live connections.
QCoro::Task<void> nextSignal(QNetworkReply* reply, bool includeReadyRead) {
    vexo::Promise<void> woken;
    // Receiver of the connections below; it lives in the coroutine's frame, so they end with the
    // wait. The wake-up does not say which signal came, so callers test the reply again. They also
    // test isFinished() just before calling, as a finish that has already been signalled would not
    // wake them.
    QObject context;
    const auto wake = [woken]() mutable { woken.complete(); };
    QObject::connect(reply, &QNetworkReply::finished, &context, wake);
    QObject::connect(reply, &QObject::destroyed, &context, wake);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &context, wake);
    if (includeReadyRead) {
        QObject::connect(reply, &QIODevice::readyRead, &context, wake);
    }
    co_await woken.result();
}

// Fails a reply that moves no byte for the limit: the timer starts again with every byte sent
// or received, and aborts the reply when it runs out.
class StallWatch {
public:
    StallWatch(QNetworkReply* reply, std::chrono::milliseconds limit)
        : _reply(reply), _limit(limit) {
        // Progress only extends a running watch; a stopped one stays stopped.
        const auto kick = [this](qint64, qint64) {
            if (_timer) {
                restart();
            }
        };
        QObject::connect(reply, &QNetworkReply::uploadProgress, &_context, kick);
        QObject::connect(reply, &QNetworkReply::downloadProgress, &_context, kick);
        // Starts at construction, so connecting counts towards the limit too.
        restart();
    }

    bool stalled() const { return _stalled; }
    void restart() {
        _timer = vexo::timers().oneShot(_limit, [this] {
            // Set before the abort, because abort() emits finished() and the code it wakes asks
            // stalled().
            _stalled = true;
            if (_reply) {
                _reply->abort();
            }
        });
    }
    void stop() { _timer.reset(); }

private:
    QPointer<QNetworkReply> _reply;
    std::chrono::milliseconds _limit;
    QObject _context;
    vexo::TimerPtr _timer;
    bool _stalled = false;
};

// Presents a body source to Qt as a readable device of known size. Qt reads it on this thread
// and may seek back to the start to send the request again.
class SourceDevice final : public QIODevice {
public:
    explicit SourceDevice(std::shared_ptr<HttpBodySource> source) : _source(std::move(source)) {
        open(QIODevice::ReadOnly);
    }

    // Random access gives Qt a known size and lets it seek back, and makes pos() the offset to
    // read from.
    bool isSequential() const override { return false; }
    qint64 size() const override { return _source->size(); }
    std::exception_ptr failure() const { return _failure; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (_failure) {
            return -1;
        }
        const qint64 at = pos();
        // Clipped to what is left: at 900 of 1000 bytes, a request for 256 becomes 100. At the end
        // the result is 0, since -1 stands for failure here.
        const qint64 wanted = std::min(maxSize, size() - at);
        if (wanted <= 0) {
            return 0;
        }
        try {
            const QByteArray bytes = _source->read(at, wanted);
            // Checked before the copy, as Qt's buffer has room for maxSize bytes only. Fewer bytes
            // than wanted are fine.
            if (bytes.size() > wanted) {
                throw HttpFailure("the body source gave more bytes than asked for");
            }
            std::memcpy(data, bytes.constData(), static_cast<std::size_t>(bytes.size()));
            return bytes.size();
        } catch (...) {
            // An exception must not pass through Qt's code, so it is kept here for upload() to
            // rethrow. Later reads fail at once and do not ask the source again.
            _failure = std::current_exception();
            setErrorString(QStringLiteral("the request body failed"));
            return -1;
        }
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<HttpBodySource> _source;
    std::exception_ptr _failure;
};

class QtResponseStream final : public HttpResponseStream {
public:
    QtResponseStream(QNetworkReply* reply, std::unique_ptr<StallWatch> watch,
                     std::chrono::milliseconds limit)
        : _reply(reply), _watch(std::move(watch)), _limit(limit) {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid()) {
            _contentLength = length.toLongLong();
        }
        // openStream() builds a stream only after the status has become valid.
        _status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The watch ran while the head was awaited; from here on read() switches it on and off.
        _watch->stop();
    }
    ~QtResponseStream() override {
        // The watch goes first, so the abort below no longer reaches it. Aborting drops the rest
        // of a body that the reader gave up on; for a finished reply it does nothing.
        _watch.reset();
        if (_reply) {
            _reply->abort();
            _reply->deleteLater();
        }
    }

    int status() const override { return _status; }
    std::optional<qint64> contentLength() const override { return _contentLength; }

    QCoro::Task<std::optional<QByteArray>> read() override {
        while (true) {
            if (!_reply) {
                throw HttpFailure("the connection was closed");
            }
            // Buffered bytes come before the finished check, because a reply can be finished and
            // still hold the tail of its body.
            if (_reply->bytesAvailable() > 0) {
                QByteArray chunk = _reply->read(kStreamChunk);
                _received += chunk.size();
                // With 1000 bytes announced and 900 received, a chunk of 200 makes 1100 and is
                // thrown away with the error instead of being handed out.
                if (_contentLength && _received > *_contentLength) {
                    throw HttpFailure("the body runs past its announced length");
                }
                co_return chunk;
            }
            if (_reply->isFinished()) {
                co_return finish();
            }
            // Silence counts only while somebody waits for bytes: a slow reader is no stall.
            _watch->restart();
            QPointer<QNetworkReply> reply = _reply;
            co_await nextSignal(reply, true);
            if (reply) {
                _watch->stop();
            }
        }
    }

private:
    std::optional<QByteArray> finish() {
        // Asked first because a stall aborts the reply, which leaves a general error that would
        // hide the real cause.
        if (_watch->stalled()) {
            throw stalledFor(_limit);
        }
        if (_reply->error() != QNetworkReply::NoError) {
            throw HttpFailure(_reply->errorString().toStdString());
        }
        // Qt sometimes reports a body that the server cut short as complete.
        if (_contentLength && _received != *_contentLength) {
            // Reached for example with 700 bytes of an announced 1000. Without an announced length
            // there is nothing to compare, and the end is taken as it comes.
            throw HttpFailure("the body ended after " + std::to_string(_received) + " of " +
                              std::to_string(*_contentLength) + " bytes");
        }
        return std::nullopt;
    }

    QPointer<QNetworkReply> _reply;
    std::unique_ptr<StallWatch> _watch;
    std::chrono::milliseconds _limit;
    int _status = 0;
    std::optional<qint64> _contentLength;
    qint64 _received = 0;
};

} // namespace

// Default for clients that only implement send(). The co_return makes this a coroutine, so the
// exception travels in the task and reaches whoever awaits it, not the plain call.
QCoro::Task<int> HttpClient::upload(HttpStreamRequest, std::shared_ptr<HttpBodySource>) {
    throw HttpFailure("this client cannot stream");
    co_return 0;
}

QCoro::Task<std::unique_ptr<HttpResponseStream>> HttpClient::openStream(HttpStreamRequest) {
    throw HttpFailure("this client cannot stream");
    co_return std::unique_ptr<HttpResponseStream>();
}

QtHttpClient::QtHttpClient(HttpClientSettings settings)
    : _settings(std::move(settings)), _network(std::make_unique<QNetworkAccessManager>()) {
    // A 3xx answer comes back to the caller as an ordinary status, so no redirect leads to a URL
    // that permits() has not judged.
    _network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QtHttpClient::~QtHttpClient() {
    // Runs while the network manager still exists, so waiting senders are woken by an aborted
    // reply before the manager deletes its replies.
    abort();
}

// https passes wherever it connects. Plain http needs the setting and also a loopback sign: a
// literal loopback host, a host listed in loopbackHosts, or a loopback connectAddress.
bool QtHttpClient::permits(const QUrl& url, const QString& connectAddress) const {
    if (url.scheme() == QLatin1String("https")) {
        return true;
    }
    const bool loopback = isLoopbackHost(url.host()) ||
                          _settings.loopbackHosts.contains(url.host()) ||
                          (!connectAddress.isEmpty() && isLoopbackHost(connectAddress));
    return url.scheme() == QLatin1String("http") && _settings.allowPlainHttpToLoopback && loopback;
}

void QtHttpClient::close() {
    _network->clearConnectionCache();
}

void QtHttpClient::abort() {
    // Taken out of the member first: an abort can resume waiting code at once, and a new request
    // from there would change the list during the loop.
    const auto live = std::exchange(_live, {});
    for (const auto& reply : live) {
        if (auto* r = qobject_cast<QNetworkReply*>(reply.data())) {
            r->abort();
        }
    }
    _network->clearConnectionCache();
}

QNetworkReply* QtHttpClient::track(QNetworkReply* reply) {
    // Entries of deleted replies are dropped with each new request, which keeps the list from
    // growing over the client's life.
    _live.removeIf([](const QPointer<QObject>& r) { return r.isNull(); });
    _live.append(reply);
    return reply;
}

QNetworkRequest QtHttpClient::prepare(const QUrl& url,
                                      const QList<QPair<QByteArray, QByteArray>>& headers,
                                      const QString& connectAddress) const {
    if (!permits(url, connectAddress)) {
        throw refused(url);
    }
    QUrl target = url;
    QNetworkRequest networkRequest;
    QString address;
    // This is -1 when the URL names no port, which leaves the scheme's default in force when it is
    // set on the target.
    int port = url.port();
    if (!connectAddress.isEmpty()) {
        address = connectAddress;
    } else if (const auto mapped = _settings.loopbackHosts.find(url.host());
               mapped != _settings.loopbackHosts.end()) {
        address = mapped->section(QLatin1Char(':'), 0, 0);
        port = mapped->section(QLatin1Char(':'), 1, 1).toInt();
    }
    if (!address.isEmpty()) {
        // The target now holds an address, so TLS has to be told the name that the certificate
        // must match. The Host header is set for the same reason, or Qt would send the address.
        networkRequest.setPeerVerifyName(url.host());
        target.setHost(address);
        target.setPort(port);
        networkRequest.setRawHeader("Host", url.host().toUtf8());
    }
    networkRequest.setUrl(target);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::ManualRedirectPolicy);
    if (!_settings.extraCaCertificates.isEmpty()) {
        auto ssl = QSslConfiguration::defaultConfiguration();
        // Added to the default roots, not put in their place.
        ssl.addCaCertificates(_settings.extraCaCertificates);
        networkRequest.setSslConfiguration(ssl);
    }
    // Applied last, so a caller's header replaces one of the same name set above.
    for (const auto& [name, value] : headers) {
        networkRequest.setRawHeader(name, value);
    }
    return networkRequest;
}

QCoro::Task<HttpResponse> QtHttpClient::send(HttpRequest request) {
    const QNetworkRequest networkRequest = prepare(request.url, request.headers, {});
    QPointer<QNetworkReply> reply =
        track(_network->sendCustomRequest(networkRequest, request.method, request.body));
    bool timedOut = false;
    // The callback writes to a local of this coroutine. The timer is declared after that local and
    // so destroyed before it, which keeps a late expiry from writing to a dead frame.
    const auto limit = vexo::timers().oneShot(request.timeout, [&timedOut, reply] {
        timedOut = true;
        if (reply) {
            reply->abort();
        }
    });
    // Signal by signal rather than QCoro's wait for the end: a reply that dies with its client
    // (the account graph ended) never finishes, but it does say it is destroyed.
    while (reply && !reply->isFinished()) {
        co_await nextSignal(reply.data(), false);
    }
    if (!reply) {
        throw HttpFailure("the connection was closed");
    }
    // Deletion is deferred on every way out, because the code may have been resumed from inside
    // one of the reply's own signals.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(
        reply.data(), [](QNetworkReply* r) { r->deleteLater(); });

    // Tested before the status: the limit can run out after the head arrived, when the status is
    // valid but the body is incomplete.
    if (timedOut) {
        throw HttpFailure("no answer within " + std::to_string(request.timeout.count()) + " ms");
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means that no HTTP answer came. A 404 or 500 has one and is returned as a normal
    // response, although Qt reports an error for it.
    if (!status.isValid()) {
        throw HttpFailure(reply->errorString().toStdString());
    }
    co_return HttpResponse{status.toInt(), reply->readAll(),
                           reply->header(QNetworkRequest::ContentTypeHeader).toByteArray()};
}

QCoro::Task<int> QtHttpClient::upload(HttpStreamRequest request,
                                      std::shared_ptr<HttpBodySource> body) {
    QNetworkRequest networkRequest = prepare(request.url, request.headers, request.connectAddress);
    networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
    auto* device = new SourceDevice(body);
    QPointer<QNetworkReply> reply =
        track(_network->sendCustomRequest(networkRequest, request.method, device));
    // The reply owns the device from here, so it lives as long as Qt may read from it, and it
    // keeps the body source alive in turn.
    device->setParent(reply);
    // The device dies with the reply, hence a guarded pointer for the check after the wait.
    const QPointer<SourceDevice> source(device);
    // Progress in either direction renews the limit, so a long upload may exceed it in total; a
    // server silent for that long after the last byte still fails.
    const auto watch = std::make_unique<StallWatch>(reply, request.stallLimit);
    while (reply && !reply->isFinished()) {
        co_await nextSignal(reply, false);
    }
    // Nothing of `this` from here on: the client may have gone while the body was sent.
    if (!reply) {
        throw HttpFailure("the connection was closed");
    }
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(
        reply.data(), [](QNetworkReply* r) { r->deleteLater(); });
    // The source's error comes first, as the transfer's own error is then only its consequence.
    if (source && source->failure()) {
        std::rethrow_exception(source->failure());
    }
    if (watch->stalled()) {
        throw stalledFor(request.stallLimit);
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        throw HttpFailure(reply->errorString().toStdString());
    }
    reply->readAll();
    co_return status.toInt();
}

QCoro::Task<std::unique_ptr<HttpResponseStream>>
QtHttpClient::openStream(HttpStreamRequest request) {
    const QNetworkRequest networkRequest =
        prepare(request.url, request.headers, request.connectAddress);
    QPointer<QNetworkReply> reply =
        track(_network->sendCustomRequest(networkRequest, request.method));
    // Once this much is unread Qt stops taking data from the socket, so a slow reader holds the
    // sender back instead of filling memory.
    reply->setReadBufferSize(kStreamBuffer);
    auto watch = std::make_unique<StallWatch>(reply, request.stallLimit);
    // The status becomes valid with the head. A small response may already be finished by then;
    // its bytes stay buffered for read().
    while (reply && !reply->isFinished() &&
           !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        co_await nextSignal(reply, true);
    }
    if (!reply) {
        throw HttpFailure("the connection was closed");
    }
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        // Both facts are read before the reply is given up. It has no owner at this point, so it
        // is scheduled for deletion by hand before either throw.
        const bool stalled = watch->stalled();
        const QString error = reply->errorString();
        reply->deleteLater();
        if (stalled) {
            throw stalledFor(request.stallLimit);
        }
        throw HttpFailure(error.toStdString());
    }
    // Reply and watch pass to the stream, whose destructor ends both.
    co_return std::make_unique<QtResponseStream>(reply, std::move(watch), request.stallLimit);
}

} // namespace tovik
