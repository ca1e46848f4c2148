/*
 * Moves a server configuration between its forms: JSON is read into a ServerConfigSpec, and the
 * spec is serialised to protobuf wire bytes. A separate cipher function turns any byte string into
 * another of equal length. The three functions share no state and do not call one another, so
 * chaining them is left to the caller. JSON that is not an object, a wrong key or counter size and
 * an OpenSSL failure all end in std::runtime_error.
 */
#include "tools/gateway-sim/src/server_config.h"

#include "tools/gateway-sim/proto/gateway.pb.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <openssl/evp.h>
#include <stdexcept>

namespace gwsim {

QByteArray ServerConfigSpec::encode() const {
    wire::ServerConfig record;
    record.set_version(version);
    for (const QString& host : hosts) {
        record.add_hosts(host.toStdString());
    }
    // An empty seed leaves the field unset, so the bytes carry no entry for it.
    if (!dailyHostSeed.isEmpty()) {
        record.set_daily_host_seed(dailyHostSeed.toStdString());
    }
    for (const Gateway& gateway : gateways) {
        auto* server = record.add_gateways();
        server->set_address(gateway.address.toStdString());
        server->set_port(gateway.port);
        server->set_peername(gateway.peername.toStdString());
    }
    const std::string bytes = record.SerializeAsString();
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

ServerConfigSpec ServerConfigSpec::fromJson(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A syntax error yields a null document, for which isObject() is false as well, so this one
    // test rejects both malformed text and a valid top-level array.
    if (!document.isObject()) {
        throw std::runtime_error("server configuration: not a JSON object");
    }
    const QJsonObject object = document.object();
    ServerConfigSpec spec;
    // Missing or mistyped members do not throw: Qt's converters fall back to 0, an empty string or
    // an empty array, so `{}` gives version 0 without hosts or gateways.
    spec.version = object.value(QStringLiteral("version")).toInt();
    for (const QJsonValue& host : object.value(QStringLiteral("hosts")).toArray()) {
        spec.hosts << host.toString();
    }
    spec.dailyHostSeed = object.value(QStringLiteral("dailyHostSeed")).toString();
    for (const QJsonValue& value : object.value(QStringLiteral("gateways")).toArray()) {
        const QJsonObject gateway = value.toObject();
        spec.gateways.append({gateway.value(QStringLiteral("address")).toString(),
                              gateway.value(QStringLiteral("port")).toInt(),
                              gateway.value(QStringLiteral("peername")).toString()});
    }
    return spec;
}

QByteArray aes256Ctr(const QByteArray& key, const QByteArray& iv, const QByteArray& bytes) {
    // Checked before OpenSSL is called, because it gets bare pointers and would read 32 and 16
    // bytes from them whatever the arrays' real sizes.
    if (key.size() != 32 || iv.size() != 16) {
        throw std::runtime_error("AES-256-CTR needs a 32-byte key and a 16-byte counter block");
    }
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    // Counter mode adds no padding, so 20 bytes in give exactly 20 bytes out.
    QByteArray out(bytes.size(), Qt::Uninitialized);
    int written = 0;
    int finished = 0;
    // OpenSSL's CTR mode counts over the whole 128-bit block, big-endian.
    const bool ok =
        context &&
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_ctr(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(iv.constData())) == 1 &&
        EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                          reinterpret_cast<const unsigned char*>(bytes.constData()),
                          static_cast<int>(bytes.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(out.data()) + written,
                            &finished) == 1;
    if (!ok || written + finished != bytes.size()) {
        throw std::runtime_error("AES-256-CTR failed");
    }
    return out;
}

} // namespace gwsim
