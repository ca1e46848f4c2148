#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace tovik {

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // For the whole exchange, from sending the request to the last byte of the answer.
    std::chrono::milliseconds timeout{std::chrono::seconds(30)};
};

struct HttpResponse {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
};

// A failed exchange: no connection, TLS refused, time limit, stall, a body cut short, refused
// URL.
class HttpFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A transfer streamed in either direction. Unlike `HttpRequest` it has no limit for the whole
// exchange, only for silence: a transfer that moves no byte for `stallLimit` fails.
struct HttpStreamRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Where to connect instead of resolving the URL's host: an IPv4 or IPv6 address in text form.
    // TLS still checks the certificate against the URL's host, and the Host header names it.
    QString connectAddress;
    std::chrono::milliseconds stallLimit{std::chrono::seconds(60)};
};

// The body of a streamed upload, read while it is sent, on the event loop's thread.
class HttpBodySource {
public:
    virtual ~HttpBodySource() = default;
    virtual qint64 size() const = 0;
    // At most `maxBytes` bytes from `offset` of the body; the client may start again from 0 when
    // it has to send the request again. A throw stops the exchange, and the upload fails with
    // that error rather than with the transfer's.
    virtual QByteArray read(qint64 offset, qint64 maxBytes) = 0;
};

// A response whose body is read as it arrives.
class HttpResponseStream {
public:
    virtual ~HttpResponseStream() = default;
    virtual int status() const = 0;
    // The announced length of the body; nothing when the response has none.
    virtual std::optional<qint64> contentLength() const = 0;
    // The next piece of the body, nothing once it has ended. HttpFailure when the connection
    // breaks or stalls, and when the body ends short of (or runs past) its announced length.
    virtual QCoro::Task<std::optional<QByteArray>> read() = 0;
};

// Where the program sends HTTP requests. Tests install their own to reach servers on loopback.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual QCoro::Task<HttpResponse> send(HttpRequest request) = 0;
    virtual void close() = 0;

    // Sends `body` with its length declared, waits for the answer, reads and drops the answer's
    // body, and gives its status.
    virtual QCoro::Task<int> upload(HttpStreamRequest request,
                                    std::shared_ptr<HttpBodySource> body);
    // Sends the request and gives the response as soon as its head has arrived.
    virtual QCoro::Task<std::unique_ptr<HttpResponseStream>> openStream(HttpStreamRequest request);
    // Drops every open connection at once: exchanges under way fail.
    virtual void abort() { close(); }
};

// Settings of the Qt-backed client. Service-provided URLs are https only; plain http is allowed
// only to a loopback address, and only where the local environment asks for it. Redirects are
// never followed.
struct HttpClientSettings {
    bool allowPlainHttpToLoopback = false;
    // Host name -> "127.0.0.1:port": lets tests reach named hosts on loopback while TLS still
    // checks the certificate against the original host name.
    QMap<QString, QString> loopbackHosts;
    // Extra trusted roots (a test CA); production adds none.
    QList<QSslCertificate> extraCaCertificates;
};

class QtHttpClient final : public HttpClient {
public:
    explicit QtHttpClient(HttpClientSettings settings = {});
    ~QtHttpClient() override;

    QCoro::Task<HttpResponse> send(HttpRequest request) override;
    void close() override;
    QCoro::Task<int> upload(HttpStreamRequest request,
                            std::shared_ptr<HttpBodySource> body) override;
    QCoro::Task<std::unique_ptr<HttpResponseStream>> openStream(HttpStreamRequest request) override;
    void abort() override;

    // Whether `url` may be requested at all under these settings (`connectAddress` as in
    // HttpStreamRequest).
    bool permits(const QUrl& url, const QString& connectAddress = {}) const;

private:
    QNetworkRequest prepare(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers,
                            const QString& connectAddress) const;
    QNetworkReply* track(QNetworkReply* reply);

    HttpClientSettings _settings;
    std::unique_ptr<QNetworkAccessManager> _network;
    QList<QPointer<QObject>> _live; // replies under way, for abort()
};

} // namespace tovik
