#include "app/core/http/http_client.h"

#include "vexo/src/core/time_context.h"
#include "vexo/src/core/timers.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <qcoro/qcoronetworkreply.h>

namespace tovik {
namespace {

bool isLoopbackHost(const QString& host) {
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

QtHttpClient::QtHttpClient(HttpClientSettings settings)
    : _settings(std::move(settings)), _network(std::make_unique<QNetworkAccessManager>()) {
    _network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QtHttpClient::~QtHttpClient() = default;

bool QtHttpClient::permits(const QUrl& url) const {
    if (url.scheme() == QLatin1String("https")) {
        return true;
    }
    const bool loopback =
        isLoopbackHost(url.host()) || _settings.loopbackHosts.contains(url.host());
    return url.scheme() == QLatin1String("http") && _settings.allowPlainHttpToLoopback && loopback;
}

void QtHttpClient::close() {
    _network->clearConnectionCache();
}

QCoro::Task<HttpResponse> QtHttpClient::send(HttpRequest request) {
    if (!permits(request.url)) {
        throw HttpFailure("refused URL " +
                          request.url.toDisplayString(QUrl::RemoveQuery).toStdString());
    }
    QUrl target = request.url;
    QNetworkRequest networkRequest;
    if (const auto mapped = _settings.loopbackHosts.find(target.host());
        mapped != _settings.loopbackHosts.end()) {
        networkRequest.setPeerVerifyName(target.host());
        const QString original = target.host();
        target.setHost(mapped->section(QLatin1Char(':'), 0, 0));
        target.setPort(mapped->section(QLatin1Char(':'), 1, 1).toInt());
        networkRequest.setRawHeader("Host", original.toUtf8());
    }
    networkRequest.setUrl(target);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::ManualRedirectPolicy);
    if (!_settings.extraCaCertificates.isEmpty()) {
        auto ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(_settings.extraCaCertificates);
        networkRequest.setSslConfiguration(ssl);
    }
    for (const auto& [name, value] : request.headers) {
        networkRequest.setRawHeader(name, value);
    }

    QPointer<QNetworkReply> reply =
        _network->sendCustomRequest(networkRequest, request.method, request.body);
    bool timedOut = false;
    const auto limit = vexo::timers().oneShot(request.timeout, [&timedOut, reply] {
        timedOut = true;
        if (reply) {
            reply->abort();
        }
    });
    auto finished = qCoro(reply.data()).waitForFinished();
    co_await std::move(finished);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(
        reply.data(), [](QNetworkReply* r) { r->deleteLater(); });

    if (timedOut) {
        throw HttpFailure("no answer within " + std::to_string(request.timeout.count()) + " ms");
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        throw HttpFailure(reply->errorString().toStdString());
    }
    co_return HttpResponse{status.toInt(), reply->readAll(),
                           reply->header(QNetworkRequest::ContentTypeHeader).toByteArray()};
}

} // namespace tovik
