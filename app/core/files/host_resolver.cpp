/*
 * Turns a host name into an address, first through the system and then through DNS over HTTPS if
 * that fails. The system look-up can be replaced at construction; an empty one selects QHostInfo.
 * A fallback answer is searched for its first usable IPv4 address, and a host that yields none
 * ends in an unresolvedHost failure.
 */
#include "app/core/files/host_resolver.h"

#include "app/core/files/file_errors.h"
#include "app/core/http/http_client.h"
#include "vexo/src/async/promise.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QRegularExpression>
#include <QUrlQuery>

#include <stdexcept>

namespace tovik {
namespace {

FileFailure unresolved(const QString& host) {
    return FileFailure(FileError::unresolvedHost, host);
}

} // namespace

HostResolver::HostResolver(HttpClient& http, QString dohHost, SystemLookup system, Console console)
    : _http(http)
    , _dohHost(std::move(dohHost))
    , _system(system ? std::move(system) : SystemLookup(&HostResolver::lookUpNatively))
    , _console(std::move(console)) {}

QCoro::Task<QString> HostResolver::lookUpNatively(QString host) {
    vexo::Promise<QHostInfo> answered;
    QObject context; // the answer goes nowhere once this look-up is over
    // The callback holds a copy of the promise, which shares its state with the one awaited below.
    QHostInfo::lookupHost(host, &context,
                          [answered](const QHostInfo& info) mutable { answered.complete(info); });
    const QHostInfo info = co_await answered.result();
    // An answer without an error can still hold no address; front() on an empty list would be
    // undefined.
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        throw std::runtime_error(info.errorString().toStdString());
    }
    co_return info.addresses().front().toString();
}

// Searches the text with a pattern instead of parsing the JSON. Records whose data is a name, such
// as a CNAME, do not match and are skipped.
std::optional<QString> HostResolver::firstAddress(const QByteArray& json) {
    static const QRegularExpression data(
        QStringLiteral(R"re("data"\s*:\s*"(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})")re"));
    auto matches = data.globalMatch(QString::fromUtf8(json));
    while (matches.hasNext()) {
        const auto match = matches.next();
        bool inRange = true;
        for (int octet = 1; octet <= 4; ++octet) {
            inRange = inRange && match.captured(octet).toInt() <= 255;
        }
        // Four digit runs that are no address ("999.1.1.1") are passed over.
        if (inRange) {
            return QStringLiteral("%1.%2.%3.%4")
                .arg(match.captured(1).toInt())
                .arg(match.captured(2).toInt())
                .arg(match.captured(3).toInt())
                .arg(match.captured(4).toInt());
        }
    }
    return std::nullopt;
}

QCoro::Task<QString> HostResolver::resolve(QString host) {
    // Copies: the resolver may be gone by the time a look-up answers.
    const Console console = _console;
    const QString dohHost = _dohHost;
    // Only a reference is kept, so the client must outlive a running look-up even if the resolver
    // does not.
    HttpClient& http = _http;
    std::optional<QString> nativeFailure;
    try {
        auto lookup = _system(host);
        const QString address = co_await std::move(lookup);
        console(QStringLiteral("[dns] resolved %1 -> %2 (native)").arg(host, address));
        co_return address;
    } catch (const std::exception& error) {
        // Kept for the log line below, because a coroutine cannot await inside a catch block and
        // the fallback has to run after it.
        nativeFailure = QString::fromUtf8(error.what());
    }
    // An empty DoH host switches the fallback off.
    if (dohHost.isEmpty()) {
        throw unresolved(host);
    }
    console(QStringLiteral("[dns] native lookup failed for %1: %2, trying DoH...")
                .arg(host, *nativeFailure));
    QUrl url(QStringLiteral("https://%1/resolve").arg(dohHost));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("name"), host);
    query.addQueryItem(QStringLiteral("type"), QStringLiteral("A"));
    url.setQuery(query);
    HttpRequest request{"GET", url, {{"accept", "application/dns-json"}}, {}};
    auto sent = http.send(request);
    // An exception from the request itself passes to the caller as it is; only a bad status or an
    // answer without an address reaches the throw at the end.
    const HttpResponse response = co_await std::move(sent);
    if (response.status == 200) {
        if (const auto address = firstAddress(response.body)) {
            console(QStringLiteral("[dns] resolved %1 -> %2 (DoH)").arg(host, *address));
            co_return *address;
        }
    }
    throw unresolved(host);
}

} // namespace tovik
