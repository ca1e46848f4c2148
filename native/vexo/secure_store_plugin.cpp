#include "native/vexo/secure_store_plugin.h"

#include <QCoreApplication>
#include <QStringDecoder>

namespace orvane {
namespace {

const QString kSecureStoreChannel = QStringLiteral("vexo/secure_store");

void warnSecureStore(const QString& text) {
    qWarning("secure store: %s", qPrintable(text));
}

// Strict: bytes that are not valid UTF-8 are refused rather than repaired. A leading byte-order
// mark is kept as part of the text.
std::optional<QString> decodeUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

void answerFailure(vexo::MethodResult& result, const QString& what, const QString& key,
                   const QString& message) {
    // The keyring's reason goes to the log and the caller; the value never does.
    warnSecureStore(QStringLiteral("%1 of \"%2\" failed: %3").arg(what, key, message));
    result.error(QStringLiteral("store_failed"), message);
}

// The key of the arguments: a string of at least one character, in a map with string keys.
std::optional<QString> keyOf(const vexo::Value& arguments) {
    const auto* map = vexo::toMap(arguments);
    if (!map) {
        return std::nullopt;
    }
    for (const auto& [key, value] : *map) {
        if (!key.get<QString>()) {
            return std::nullopt;
        }
    }
    auto key = vexo::stringArg(arguments, QStringLiteral("key"));
    if (!key || key->isEmpty()) {
        return std::nullopt;
    }
    return key;
}

} // namespace

SecureStorePlugin::SecureStorePlugin(std::unique_ptr<SecretBackend> backend)
    : _backend(std::move(backend)) {}

void SecureStorePlugin::registerWith(PluginRegistrar& registrar) {
    vexo::MethodChannel(registrar.messenger(), kSecureStoreChannel)
        .setMethodCallHandler(
            [weak = weak_from_this()](const vexo::MethodCall& call, vexo::MethodResult result) {
                if (auto self = weak.lock()) {
                    self->handle(call, std::move(result));
                }
            });
}

void SecureStorePlugin::handle(const vexo::MethodCall& call, vexo::MethodResult result) {
    // The key is checked before the method name: any call without a usable key is refused so.
    const auto key = keyOf(call.arguments);
    if (!key) {
        result.error(QStringLiteral("bad_args"), QStringLiteral("key required"));
        return;
    }
    auto shared = std::make_shared<vexo::MethodResult>(std::move(result));
    if (call.method == QLatin1String("read")) {
        enqueue([this, key = *key, shared](std::function<void()> finished) {
            _backend->read(key, [key, shared, finished](SecretBackend::ReadOutcome outcome) {
                if (const auto* failure = std::get_if<SecretBackend::Failure>(&outcome)) {
                    answerFailure(*shared, QStringLiteral("read"), key, failure->message);
                } else if (const auto& stored = std::get<std::optional<QByteArray>>(outcome);
                           !stored) {
                    shared->success();
                } else if (const auto text = decodeUtf8(*stored)) {
                    shared->success(vexo::Value(*text));
                } else {
                    answerFailure(*shared, QStringLiteral("read"), key,
                                  QStringLiteral("the stored value is not UTF-8 text"));
                }
                finished();
            });
        });
    } else if (call.method == QLatin1String("write")) {
        const auto value = vexo::stringArg(call.arguments, QStringLiteral("value"));
        if (!value) {
            shared->error(QStringLiteral("bad_args"), QStringLiteral("value required"));
            return;
        }
        enqueue(
            [this, key = *key, bytes = value->toUtf8(), shared](std::function<void()> finished) {
                _backend->write(key, bytes, [key, shared, finished](auto failure) {
                    if (failure) {
                        answerFailure(*shared, QStringLiteral("write"), key, failure->message);
                    } else {
                        shared->success();
                    }
                    finished();
                });
            });
    } else if (call.method == QLatin1String("delete")) {
        enqueue([this, key = *key, shared](std::function<void()> finished) {
            _backend->remove(key, [key, shared, finished](auto failure) {
                if (failure) {
                    answerFailure(*shared, QStringLiteral("delete"), key, failure->message);
                } else {
                    shared->success();
                }
                finished();
            });
        });
    } else {
        shared->notImplemented();
    }
}

void SecureStorePlugin::enqueue(Operation operation) {
    _queue.push_back(std::move(operation));
    if (!_busy) {
        startNext();
    }
}

void SecureStorePlugin::startNext() {
    if (_queue.empty()) {
        _busy = false;
        return;
    }
    _busy = true;
    Operation operation = std::move(_queue.front());
    _queue.pop_front();
    // The next operation starts from the event loop, so a backend that finishes at once does
    // not nest one operation inside another. The queue holds the plug-in until it has drained.
    operation([self = shared_from_this()] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self] { self->startNext(); }, Qt::QueuedConnection);
    });
}

} // namespace orvane
