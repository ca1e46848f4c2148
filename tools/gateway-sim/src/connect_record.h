#pragma once

#include <QString>
#include <QStringList>

namespace gwsim {

// What one connection's CONNECT said about the device, kept after the connection is gone so that
// tests can check how a client introduced itself.
struct ConnectRecord {
    QString connectionId;
    QString platform; // the DeviceInfoPlatform value by its schema name, e.g. "PLATFORM_MACOS"
    QString appVersion;
    int buildNumber = 0;
    QString deviceModel;
    // The other DeviceInfo fields the client filled in, by their schema names.
    QStringList otherFields;
    int serverConfigVersion = 0;
    // Who signed the connection in with AUTH; 0 while nobody has.
    int uid = 0;
};

} // namespace gwsim
