/*
 * Walks the hosts of the current configuration, posts one request to each in turn, and turns the
 * first usable answer into a configuration. An answer passes through `decodeBody`, `extractHex`,
 * the hex check, the cipher and the decoder; when no configuration comes out, the walk moves to
 * the next host. The result is only returned, not applied or stored here. After each await the
 * walk checks that its object still exists and is open before it goes on.
 */
#include "app/core/config/oam_client.h"

#include "app/core/config/server_config_service.h"
#include "app/core/http/http_client.h"
#include "vexo/src/core/log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>

namespace tovik {
namespace {

const vexo::Logger& oamLog() {
    static const auto logger = vexo::Log::tag(QStringLiteral("oam"));
    return logger;
}

QString decodeBody(const HttpResponse& response) {
    // The charset the response declares; UTF-8 when it declares none or one we cannot read.
    static const QRegularExpression charset(QStringLiteral("charset=\"?([^\";]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = charset.match(QString::fromLatin1(response.contentType));
    if (match.hasMatch()) {
        // For `text/plain; charset="GBK"` the capture is GBK, without the quotes. A name without a
        // decoder leaves this one invalid, and the body is read as UTF-8.
        QStringDecoder decoder(match.captured(1).trimmed().toLatin1().constData());
        if (decoder.isValid()) {
            return decoder.decode(response.body);
        }
    }
    return QString::fromUtf8(response.body);
}

} // namespace

OamClient::OamClient(const ServerConfigService& configs, HttpClient& http)
    : _configs(configs), _http(http) {}

void OamClient::close() {
    // Set before the client closes, so a walk resumed by that closing ends instead of trying the
    // next host.
    _closed = true;
    _http.close();
}

QCoro::Task<std::optional<proto::ServerConfig>> OamClient::fetchServerConfig() {
    const auto self = vexo::weak(this);
    const int attempts = _configs.hostAttemptCount();
    for (int attempt = 0; attempt < attempts && !_closed; ++attempt) {
        QString suffix;
        try {
            // Throws when there is neither a host nor a usable seed. A seed that is not hex still
            // counts as one attempt, so with no hosts the loop runs once and ends here.
            suffix = _configs.pickHostSuffix(attempt);
        } catch (const std::logic_error&) {
            co_return std::nullopt;
        }
        const QUrl url(QStringLiteral("https://api.") + suffix + QStringLiteral("/api"));
        try {
            HttpRequest request{"POST",
                                url,
                                {{"Content-Type", "application/json"}},
                                R"({"cmd":"get.server.config"})",
                                std::chrono::seconds(5)};
            auto exchange = _http.send(std::move(request));
            const HttpResponse response = co_await std::move(exchange);
            if (!self || _closed) {
                co_return std::nullopt;
            }
            if (response.status != 200) {
                oamLog().w("non-200 from OAM",
                           {{"url", url.toString()}, {"status", response.status}});
                continue;
            }
            if (auto config = parseHexEncryptedBody(decodeBody(response))) {
                co_return config;
            }
        } catch (...) {
            // `self` is tested first: with the object gone, `_closed` must not be read.
            if (!self || _closed) {
                co_return std::nullopt;
            }
            oamLog().w("OAM request failed", std::current_exception(), {{"url", url.toString()}});
        }
    }
    co_return std::nullopt;
}

std::optional<QString> OamClient::extractHex(const QString& body) {
    const QString text = body.trimmed();
    if (!text.startsWith(QLatin1Char('{'))) {
        // Plain text is passed on as it is; `parseHexEncryptedBody` tests that it is hex.
        return text.isEmpty() ? std::nullopt : std::optional(text);
    }
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    // Only a JSON false refuses the envelope: a missing `succ`, 0 or "false" compares unequal and
    // goes on to `data`.
    if (object.value(QStringLiteral("succ")) == QJsonValue(false)) {
        oamLog().w("envelope reports succ=false",
                   {{"err", object.value(QStringLiteral("err")).toVariant().toString()}});
        return std::nullopt;
    }
    const QJsonValue data = object.value(QStringLiteral("data"));
    if (!data.isString() || data.toString().isEmpty()) {
        return std::nullopt;
    }
    return data.toString();
}

std::optional<proto::ServerConfig> OamClient::parseHexEncryptedBody(const QString& body) const {
    const auto hex = extractHex(body);
    if (!hex) {
        oamLog().w("response had no decodable hex payload");
        return std::nullopt;
    }
    static const QRegularExpression hexText(QStringLiteral("^(?:[0-9a-fA-F]{2})*$"));
    // An odd number of digits or a space inside is refused here, since `fromHex` would accept such
    // text without an error.
    if (!hexText.match(*hex).hasMatch()) {
        oamLog().w("hex decode failed");
        return std::nullopt;
    }
    // An error from the cipher or the decoder becomes nothing, so the walk can try its next host.
    try {
        const QByteArray encrypted = QByteArray::fromHex(hex->toLatin1());
        return proto::ServerConfig::fromBytes(proto::Bytes(_configs.cipher().process(encrypted)));
    } catch (...) {
        oamLog().w("decrypt/parse failed", std::current_exception());
        return std::nullopt;
    }
}

} // namespace tovik
