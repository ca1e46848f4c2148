#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace gwsim {

// The server configuration the configuration endpoint hands out.
struct ServerConfigSpec {
    struct Gateway {
        QString address;
        int port = 0;
        QString peername;
    };

    int version = 0;
    // Host suffixes, the first one being the primary host.
    QStringList hosts;
    // Hexadecimal text of the daily host name's seed; empty for none.
    QString dailyHostSeed;
    QList<Gateway> gateways;

    // The record's wire bytes, coded by libprotobuf from the simulator's own schema.
    QByteArray encode() const;
    // Reads the JSON form {"version", "hosts", "dailyHostSeed", "gateways": [{"address", "port",
    // "peername"}]}; throws std::runtime_error when it is not that.
    static ServerConfigSpec fromJson(const QByteArray& json);
};

// AES-256 in counter mode from `iv` as the initial counter block, the counter advancing as one
// big-endian 128-bit number per block: the same call encrypts and decrypts. Throws
// std::runtime_error unless the key has 32 bytes and the counter block 16.
QByteArray aes256Ctr(const QByteArray& key, const QByteArray& iv, const QByteArray& bytes);

} // namespace gwsim
