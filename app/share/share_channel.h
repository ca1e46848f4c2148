#pragma once

#include "vexo/src/channels/value.h"

#include <qcoro/qcorotask.h>

namespace vexo {
class BinaryMessenger;
}

namespace tovik {

// The share host's side of the share: it hands over what was shared and ends the share when told.
class ShareChannel {
public:
    virtual ~ShareChannel() = default;

    // The payload map, or null; an error reply throws.
    virtual QCoro::Task<vexo::Value> getPayload() = 0;
    virtual QCoro::Task<void> complete() = 0;
    virtual QCoro::Task<void> cancel() = 0;
};

// The channel "tovik/share_ext" to the host.
class MethodShareChannel final : public ShareChannel {
public:
    static const QString kName;

    explicit MethodShareChannel(vexo::BinaryMessenger& messenger) : _messenger(messenger) {}

    QCoro::Task<vexo::Value> getPayload() override;
    QCoro::Task<void> complete() override;
    QCoro::Task<void> cancel() override;

private:
    vexo::BinaryMessenger& _messenger;
};

} // namespace tovik
