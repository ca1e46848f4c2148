/*
 * Applies AES-CTR to a byte range of a file and returns the result. aesCtrEncryptRange first asks
 * the host over a method channel; without a messenger, or when the call fails or answers with
 * something other than bytes, it turns to encryptRangeFallback. That one reads the range and
 * transforms it on a worker thread, and its own failures reach the caller.
 */
#include "vexo/src/crypto/x_crypto.h"

#include "vexo/src/channels/method_channel.h"
#include "vexo/src/crypto/aes_ctr.h"
#include "vexo/src/crypto/worker.h"

#include <QFile>

#include <cstdio>

namespace vexo {
namespace {

const QString kCryptoChannel = QStringLiteral("vexo/crypto");
const QString kMethod = QStringLiteral("aesCtrRange");

QString describeFailure(std::exception_ptr error) {
    // The error must not be null, since rethrowing a null pointer is undefined. A platform failure
    // without a message leaves nothing after its code and colon.
    try {
        std::rethrow_exception(error);
    } catch (const PlatformException& platform) {
        return QStringLiteral("%1: %2").arg(platform.code(),
                                            platform.error().message.value_or(QString()));
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

QByteArray readRange(const QString& path, std::int64_t pos, std::int64_t size) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Errors reach the log: they say what failed, never which of the user's files.
        throw std::runtime_error("cannot open the file: " + file.errorString().toStdString());
    }
    if (!file.seek(pos)) {
        throw std::runtime_error("cannot seek to " + std::to_string(pos) + " in the file");
    }
    // Left uninitialized because the buffer is returned only after every byte has been read over
    // it.
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    qint64 total = 0;
    // A single read may deliver less than asked for, so reading goes on until the range is full or
    // a read returns 0 at the end of the file. For 20 bytes at position 90 of a 100-byte file, the
    // first read gives 10, the next 0, and the call fails instead of returning a shortened range.
    while (total < size) {
        const qint64 got = file.read(bytes.data() + total, size - total);
        if (got < 0) {
            throw std::runtime_error("cannot read the file: " + file.errorString().toStdString());
        }
        if (got == 0) {
            break;
        }
        total += got;
    }
    if (total != size) {
        throw ShortReadError(
            QStringLiteral("short read: %1 of %2 at %3 (%4)")
                .arg(QString::number(total), QString::number(size), QString::number(pos), path)
                .toStdString());
    }
    return bytes;
}

} // namespace

XCrypto::XCrypto(BinaryMessenger* messenger, Console console)
    : _messenger(messenger), _console(std::move(console)) {}

void XCrypto::printToStderr(const QString& line) {
    // The line is an argument and not the format, so percent signs in it print unchanged.
    std::fprintf(stderr, "%s\n", qPrintable(line));
}

QCoro::Task<QByteArray> XCrypto::aesCtrEncryptRange(QByteArray iv, QByteArray key, QString path,
                                                    std::int64_t pos, std::int64_t size) {
    if (_messenger) {
        const MethodChannel channel(*_messenger, kCryptoChannel);
        const ValueMap arguments{{QStringLiteral("path"), Value(path)},
                                 {QStringLiteral("pos"), Value(pos)},
                                 {QStringLiteral("size"), Value(size)},
                                 {QStringLiteral("key"), Value(key)},
                                 {QStringLiteral("iv"), Value(iv)}};
        // The failure is carried out of the handler because co_await is not allowed inside a catch
        // block, and the fallback has to be awaited.
        std::exception_ptr failure;
        Console console = _console; // `this` may be gone once the call answers
        try {
            const Value answer = co_await channel.invoke(kMethod, arguments);
            // An answer of another type is no failure: the fallback runs without a console line.
            if (const auto bytes = toBytes(answer)) {
                co_return *bytes;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && console) {
            console(QStringLiteral("[crypto] %1 native call unavailable (%2); using the "
                                   "in-process fallback")
                        .arg(kMethod, describeFailure(failure)));
        }
    }
    auto fallback = encryptRangeFallback(std::move(iv), std::move(key), std::move(path), pos, size);
    co_return co_await std::move(fallback);
}

QCoro::Task<QByteArray> XCrypto::encryptRangeFallback(QByteArray iv, QByteArray key, QString path,
                                                      std::int64_t pos, std::int64_t size) {
    // Checked before the cast to an unsigned offset below, where -1 would become 2^64 - 1.
    if (pos < 0 || size < 0) {
        throw std::invalid_argument("a range needs a position and a size of 0 or more");
    }
    // Qt has no asynchronous file reads: the read goes to the worker with the cipher, so that
    // the event loop never waits for the disk.
    auto work = [key, iv, path, pos, size] {
        QByteArray bytes = readRange(path, pos, size);
        // Starting the key stream at the range's own file position makes separately transformed
        // ranges join up to the same bytes as one pass over the whole file.
        AesCtr(key, iv, static_cast<std::uint64_t>(pos))
            .transformInPlace(bytes.data(), bytes.size());
        return bytes;
    };
    // Named, not a temporary inside co_await: g++ 12 destroys such temporaries twice.
    auto encrypted = onWorker(std::move(work));
    co_return co_await std::move(encrypted);
}

} // namespace vexo
