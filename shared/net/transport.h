#pragma once

#include "shared/net/bytes.h"

#include <QByteArray>
#include <qcoro/qcorotask.h>

#include <cstdint>

namespace proto {

// Where the typed client sends its requests: a command id and the encoded request go out, the
// payload of the status-0 response comes back. Failures are the RPC exceptions.
class Transport {
public:
    virtual ~Transport() = default;

    virtual QCoro::Task<Bytes> send(std::uint16_t command, QByteArray payload) = 0;
};

} // namespace proto
