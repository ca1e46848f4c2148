#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace tovik::crypto {

// `count` bytes from the process's secure random source.
QByteArray randomBytes(int count);

// AES in counter mode over a stream: the 16-byte IV is the initial counter block, incremented as
// one big-endian 128-bit number per block. Chunk boundaries do not matter; the same object
// encrypts and decrypts. One instance serves one stream; it touches no shared state, so it may
// run on a worker thread.
class CtrCipher {
public:
    // `key` is 16, 24 or 32 bytes; `iv` 16 bytes. Throws std::invalid_argument otherwise.
    CtrCipher(QByteArrayView key, QByteArrayView iv);
    ~CtrCipher();
    CtrCipher(CtrCipher&&) noexcept;
    CtrCipher& operator=(CtrCipher&&) noexcept;

    QByteArray transform(QByteArrayView chunk);

private:
    struct State;
    std::unique_ptr<State> _state;
};

// MD5 of bytes as they stream past.
class Md5Stream {
public:
    Md5Stream();
    ~Md5Stream();
    Md5Stream(Md5Stream&&) noexcept;
    Md5Stream& operator=(Md5Stream&&) noexcept;

    void add(QByteArrayView chunk);
    // The 16-byte digest of everything added; the stream cannot be used afterwards.
    QByteArray finish();

private:
    struct State;
    std::unique_ptr<State> _state;
};

QByteArray md5(QByteArrayView bytes);
QByteArray hmacMd5(QByteArrayView key, QByteArrayView message);

// Equal lengths and equal bytes; visits every byte whatever the contents, so the time depends
// only on the length.
bool constantTimeBytesEqual(QByteArrayView a, QByteArrayView b);

} // namespace tovik::crypto
