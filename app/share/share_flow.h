#pragma once

// What the share picker reads of the share and asks of it; the share session provides it, tests
// a scripted one.

#include "app/share/share_payload.h"
#include "app/share/share_sender.h"
#include "vexo/src/core/emitter.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace tovik {

enum class ShareState { loading, connecting, ready, sending, noAuth, schemaGate, failed };

// One chat the picker offers.
struct ShareDialog {
    QString dialogId; // "" when the stored dialog has none
    QString title;
    std::int64_t id = 0; // the peer's uid or the group's gid
    bool isBot = false;
    std::optional<QString> avatarPath; // the cached avatar, when its file exists

    friend bool operator==(const ShareDialog&, const ShareDialog&) = default;
};

// A send that waits for the connection.
struct PendingShareSend {
    QString caption;
    QStringList targets;
};

// The share as the picker sees it; it notifies at every change.
class ShareFlow : public vexo::Emitter {
public:
    virtual ShareState state() const = 0;
    virtual const std::vector<ShareDialog>& dialogs() const = 0;
    virtual const std::vector<ShareSendItem>& items() const = 0;
    virtual const QString& caption() const = 0;
    virtual const std::optional<QString>& conversationId() const = 0;
    virtual const std::optional<PendingShareSend>& pendingSend() const = 0;
    // The sender once a link is up; none before.
    virtual const ShareSender* sender() const = 0;

    virtual QCoro::Task<void> send(QString caption, QStringList targets) = 0;
    virtual QCoro::Task<void> retry() = 0;
    virtual QCoro::Task<void> cancel() = 0;
    virtual QCoro::Task<void> complete() = 0;
};

} // namespace tovik
