#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSslCertificate>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <stdexcept>

class QNetworkAccessManager;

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

// A failed exchange: no connection, TLS refused, time limit, refused URL.
class HttpFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the program sends HTTP requests. Tests install their own to reach servers on loopback.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual QCoro::Task<HttpResponse> send(HttpRequest request) = 0;
    virtual void close() = 0;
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

    // Whether `url` may be requested at all under these settings.
    bool permits(const QUrl& url) const;

private:
    HttpClientSettings _settings;
    std::unique_ptr<QNetworkAccessManager> _network;
};

} // namespace tovik
