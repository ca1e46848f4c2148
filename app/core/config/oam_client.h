#pragma once

#include "shared/proto/messages/common_data.h"
#include "vexo/src/async/weak.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace tovik {

class HttpClient;
class ServerConfigService;

// Fetches a configuration from the configuration endpoint, walking the configuration's hosts
// (then the daily host) until one answers with one it can decrypt and decode.
class OamClient : public vexo::HasWeak {
public:
    OamClient(const ServerConfigService& configs, HttpClient& http);

    // Never fails: every failed attempt is logged and the walk goes on; nothing after the last,
    // and nothing once closed.
    QCoro::Task<std::optional<proto::ServerConfig>> fetchServerConfig();
    void close();

    // The payload text of an answer body: plain hex, or the `data` member of a JSON object whose
    // `succ` is not false.
    static std::optional<QString> extractHex(const QString& body);

private:
    std::optional<proto::ServerConfig> parseHexEncryptedBody(const QString& body) const;

    const ServerConfigService& _configs;
    HttpClient& _http;
    bool _closed = false;
};

} // namespace tovik
