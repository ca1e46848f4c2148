#pragma once

#include "shared/proto/messages/common_data.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

namespace tovik {

// Encodes and uploads an avatar image under an upload id that starts with `uploadIdPrefix`, and
// answers the avatar record to send to the service. Filled in by the file services.
using AvatarUploader =
    std::function<QCoro::Task<proto::Avatar>(QByteArray image, QString uploadIdPrefix)>;

} // namespace tovik
