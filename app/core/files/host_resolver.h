#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace tovik {

class HttpClient;

// Finds the address of a file host: the system resolver first, then a DNS-over-HTTPS resolver's
// JSON answer. It keeps no cache; the file service does.
class HostResolver {
public:
    using SystemLookup = std::function<QCoro::Task<QString>(QString host)>;
    using Console = std::function<void(const QString& line)>;

    // An empty `system` uses QHostInfo (any address family, the first address).
    HostResolver(HttpClient& http, QString dohHost, SystemLookup system, Console console);

    // The address in text form; fails with FileError::unresolvedHost when neither look-up finds
    // one. A failure of the DNS-over-HTTPS request itself is passed on.
    QCoro::Task<QString> resolve(QString host);

    // The first "data" member of a JSON answer whose value is a dotted IPv4 address.
    static std::optional<QString> firstAddress(const QByteArray& json);
    static QCoro::Task<QString> lookUpNatively(QString host);

private:
    HttpClient& _http;
    QString _dohHost;
    SystemLookup _system;
    Console _console;
};

} // namespace tovik
