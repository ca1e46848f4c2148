/*
 * Applies AES in counter mode to a range of a file or to bytes from the caller. Arguments are
 * checked on the calling thread and refused with "bad_args"; the work then runs on the plug-in's
 * thread pool, where a failure is thrown as an exception and answered as "aes_failed". Both calls
 * share the transform, and each task owns copies of its inputs, so it needs nothing from the call
 * or the plug-in's fields while it runs.
 */
#include "native/vexo/crypto_plugin.h"

#include "vexo/src/crypto/aes_ctr.h"

#include <QFile>

#include <functional>
#include <stdexcept>

namespace orvane {
namespace {

const QString kCryptoChannel = QStringLiteral("vexo/crypto");
const QString kBadArgs = QStringLiteral("bad_args");
const QString kAesFailed = QStringLiteral("aes_failed");

// The plug-in's own failures; their texts are what the caller reads.
class CryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// 32 bytes make an AES-256 key, and 16 bytes are one AES block.
bool lengthsFit(const QByteArray& key, const QByteArray& iv) {
    return key.size() == 32 && iv.size() == 16;
}

// A file that cannot be opened, or that ends before the range does, is a short read.
QByteArray readRange(const QString& path, qint64 pos, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw CryptoError("shortRead");
    }
    if (!file.seek(pos)) {
        throw CryptoError(file.errorString().toStdString());
    }
    // Left uninitialized because the loop below either fills every byte or throws.
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    qint64 total = 0;
    // One read may return fewer bytes than asked, hence the loop. With 100 bytes in the file, pos
    // 90 and size 20, the first read gives 10 and the next gives 0, which is the short read. A
    // size of 0 skips the loop and answers no bytes.
    while (total < size) {
        const qint64 got = file.read(bytes.data() + total, size - total);
        if (got < 0) {
            throw CryptoError(file.errorString().toStdString());
        }
        if (got == 0) {
            throw CryptoError("shortRead");
        }
        total += got;
    }
    return bytes;
}

// The position is the bytes' offset in the whole stream, since counter mode derives its key stream
// from it: with 16-byte blocks, byte 40 lies 8 bytes into the third block. The same operation
// encrypts and decrypts. Whatever goes wrong inside, the caller reads one fixed text.
void transform(const QByteArray& key, const QByteArray& iv, qint64 pos, QByteArray& bytes) {
    try {
        vexo::AesCtr(key, iv, static_cast<std::uint64_t>(pos))
            .transformInPlace(bytes.data(), bytes.size());
    } catch (const std::exception&) {
        throw CryptoError("cryptorFailed");
    }
}

// Runs `work` on `pool` and answers its bytes, or "aes_failed" with the failure's text.
void submit(QThreadPool& pool, vexo::MethodResult result, std::function<QByteArray()> work) {
    // The pool takes a std::function, which must be copyable; a shared pointer makes the task so
    // without copying the result object.
    auto reply = std::make_shared<vexo::MethodResult>(std::move(result));
    pool.start([reply, work = std::move(work)] {
        // The exception has to be caught inside the task, as the caller has long returned and only
        // the reply can carry the failure. Tasks may finish in another order than they were
        // submitted.
        try {
            reply->success(vexo::Value(work()));
        } catch (const std::exception& failure) {
            reply->error(kAesFailed, QString::fromUtf8(failure.what()));
        }
    });
}

} // namespace

CryptoPlugin::CryptoPlugin() {
    _queue.setObjectName(QStringLiteral("vexo.crypto"));
}

// The pool waits for the transforms under way; their answers still reach their callers.
CryptoPlugin::~CryptoPlugin() = default;

void CryptoPlugin::registerWith(PluginRegistrar& registrar) {
    vexo::MethodChannel(registrar.messenger(), kCryptoChannel)
        .setMethodCallHandler(
            [weak = weak_from_this()](const vexo::MethodCall& call, vexo::MethodResult result) {
                if (auto self = weak.lock()) {
                    self->handle(call, std::move(result));
                }
            });
}

void CryptoPlugin::handle(const vexo::MethodCall& call, vexo::MethodResult result) {
    if (call.method == QLatin1String("aesCtrRange")) {
        aesCtrRange(call, std::move(result));
    } else if (call.method == QLatin1String("aesCtrBytes")) {
        aesCtrBytes(call, std::move(result));
    } else {
        result.notImplemented();
    }
}

void CryptoPlugin::aesCtrRange(const vexo::MethodCall& call, vexo::MethodResult result) {
    const auto& args = call.arguments;
    const auto path = vexo::stringArg(args, QStringLiteral("path"));
    const auto pos = vexo::intArg(args, QStringLiteral("pos"));
    const auto size = vexo::intArg(args, QStringLiteral("size"));
    const auto key = vexo::bytesArg(args, QStringLiteral("key"));
    const auto iv = vexo::bytesArg(args, QStringLiteral("iv"));
    // Callers never send a negative offset or size; one is refused like a missing argument.
    if (!path || !pos || !size || !key || !iv || *pos < 0 || *size < 0) {
        result.error(kBadArgs, QStringLiteral("path/pos/size/key/iv required"));
        return;
    }
    // Checked before queueing, so wrong lengths come back as "bad_args" and not as a failure of
    // the cipher.
    if (!lengthsFit(*key, *iv)) {
        result.error(kBadArgs, QStringLiteral("key must be 32 bytes, iv 16"));
        return;
    }
    // The captures are copies because the call is only a reference and may be gone when the task
    // runs. Reading the file inside the task keeps disk waits off the calling thread.
    submit(_queue, std::move(result),
           [path = *path, pos = *pos, size = *size, key = *key, iv = *iv] {
               QByteArray bytes = readRange(path, pos, size);
               transform(key, iv, pos, bytes);
               return bytes;
           });
}

void CryptoPlugin::aesCtrBytes(const vexo::MethodCall& call, vexo::MethodResult result) {
    const auto& args = call.arguments;
    const auto pos = vexo::intArg(args, QStringLiteral("pos"));
    const auto key = vexo::bytesArg(args, QStringLiteral("key"));
    const auto iv = vexo::bytesArg(args, QStringLiteral("iv"));
    const auto data = vexo::bytesArg(args, QStringLiteral("data"));
    // Empty data is accepted and only missing data refused. A stream can be sent in pieces: after
    // a first piece of 1000 bytes, the next one passes pos 1000.
    if (!pos || !key || !iv || !data || *pos < 0) {
        result.error(kBadArgs, QStringLiteral("data/pos/key/iv required"));
        return;
    }
    if (!lengthsFit(*key, *iv)) {
        result.error(kBadArgs, QStringLiteral("key must be 32 bytes, iv 16"));
        return;
    }
    submit(_queue, std::move(result), [pos = *pos, key = *key, iv = *iv, data = *data] {
        // The captured data is const inside the task, so the in-place transform needs an array of
        // its own.
        QByteArray bytes = data;
        transform(key, iv, pos, bytes);
        return bytes;
    });
}

} // namespace orvane
