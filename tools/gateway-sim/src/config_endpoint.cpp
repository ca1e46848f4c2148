/*
 * Answers a JSON command with the configuration, encoded, encrypted with AES-256 in counter mode
 * and written as hex. The key and counter block are fixed at construction, while setConfig and
 * setForm change what later calls to answer return. Refusals are JSON objects whichever form is
 * set.
 */
#include "tools/gateway-sim/src/config_endpoint.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace gwsim {

namespace {

const QByteArray kJson = "application/json";

HttpAnswer refusal(int status, const QString& reason) {
    return {status, kJson, ConfigEndpoint::refusalBody(reason)};
}

} // namespace

ConfigEndpoint::ConfigEndpoint(QByteArray key, QByteArray iv)
    : _key(std::move(key)), _iv(std::move(iv)) {
    // Leaving both empty is allowed and makes answer refuse with 503; a 32-byte key with an empty
    // counter block throws.
    const bool noCipher = _key.isEmpty() && _iv.isEmpty();
    if (!noCipher && (_key.size() != 32 || _iv.size() != 16)) {
        throw std::runtime_error("the configuration key needs 32 bytes and its counter block 16");
    }
}

QByteArray ConfigEndpoint::encryptedConfig() const {
    if (!_config || _key.isEmpty()) {
        return {};
    }
    return aes256Ctr(_key, _iv, _config->encode());
}

QByteArray ConfigEndpoint::refusalBody(const QString& reason) {
    QJsonObject object;
    object.insert(QStringLiteral("succ"), false);
    object.insert(QStringLiteral("err"), reason);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

HttpAnswer ConfigEndpoint::answer(const QByteArray& requestBody) const {
    const QJsonDocument request = QJsonDocument::fromJson(requestBody);
    // A body that is not JSON parses to a null document, so it gets the same 400 as an unknown
    // command.
    if (!request.isObject() || request.object().value(QStringLiteral("cmd")).toString() !=
                                   QStringLiteral("get.server.config")) {
        return refusal(400, QStringLiteral("Unknown command"));
    }
    // Checked before encrypting, because encryptedConfig returns empty bytes in these cases and
    // they would go out as a 200.
    if (!_config || _key.isEmpty()) {
        return refusal(503, QStringLiteral("No configuration"));
    }
    const QByteArray hex = encryptedConfig().toHex();
    if (_form == ConfigAnswerForm::plainHex) {
        return {200, "text/plain; charset=utf-8", hex};
    }
    QJsonObject object;
    object.insert(QStringLiteral("succ"), true);
    object.insert(QStringLiteral("err"), QString());
    object.insert(QStringLiteral("data"), QString::fromLatin1(hex));
    return {200, kJson, QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

} // namespace gwsim
