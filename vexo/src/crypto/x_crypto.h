#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <stdexcept>

namespace vexo {

class BinaryMessenger;

// A file range that ends before `pos + size`.
class ShortReadError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Range encryption of files on disk. The native crypto plug-in ("vexo/crypto") does the work off
// the main thread; where it is missing or fails, the same bytes are computed in process on a
// background worker, so a call only fails when the file itself cannot be read.
class XCrypto {
public:
    // Receives the one-line notes of a native call that fell back (for the debug console).
    using Console = std::function<void(const QString& line)>;

    // Without a messenger every call runs in process.
    explicit XCrypto(BinaryMessenger* messenger, Console console = printToStderr);

    // The AES-CTR encryption of the bytes [pos, pos + size) of the file at `path`, taken as the
    // stream bytes at those offsets, so that consecutive ranges join into the encryption of the
    // whole file. `key` is 32 bytes, `iv` 16.
    QCoro::Task<QByteArray> aesCtrEncryptRange(QByteArray iv, QByteArray key, QString path,
                                               std::int64_t pos, std::int64_t size);

    // The in-process computation: reads the range and encrypts it on a background worker.
    // ShortReadError when the file ends before `pos + size`.
    static QCoro::Task<QByteArray> encryptRangeFallback(QByteArray iv, QByteArray key, QString path,
                                                        std::int64_t pos, std::int64_t size);

    static void printToStderr(const QString& line);

private:
    BinaryMessenger* _messenger;
    Console _console;
};

} // namespace vexo
