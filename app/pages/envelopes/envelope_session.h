#pragma once

#include "shared/proto/messages/common_data.h"
#include "vexo/src/core/emitter.h"

#include <QDateTime>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tovik {

enum class EnvelopeSaveOutcome { saved, cancelled, failed };

// How a user's avatar shows on the envelope screens: the picture's file record, when the user has
// one, and whether the user is a bot (the brand mark stands in for the initials).
struct EnvelopeAvatar {
    std::optional<proto::FileInfo> picture;
    bool bot = false;
};

// A new envelope as the form sends it.
struct EnvelopeDraft {
    // In cents.
    std::int64_t amount = 0;
    QString dialogId;
    bool includeSender = true;
    bool lucky = true;
    QString title;
    std::int32_t shares = 0;
};

// What the envelope screens reach of the signed-in account. The application passes one over
// the account that is signed in when the screen is made.
class EnvelopeSession {
public:
    using Lottery = std::shared_ptr<const proto::Lottery>;

    virtual ~EnvelopeSession() = default;

    // Whether the account is still the one signed in; the screens show nothing otherwise.
    virtual bool current() const = 0;
    virtual std::int64_t myUid() const = 0;
    virtual QDateTime now() const = 0;

    // Creates an envelope (createLottery); RPC failures propagate. Like the draw, it always
    // ends, with an answer or a failure, also when the account goes: a screen that awaits it is
    // never left suspended.
    virtual QCoro::Task<proto::Lottery> create(EnvelopeDraft draft) = 0;
    // Draws the user's share (drawLottery); RPC failures propagate.
    virtual QCoro::Task<proto::Lottery> draw(proto::Lottery lottery) = 0;
    // Follows the stored record of an envelope: `changed` now and after each new record. The
    // result stops following.
    virtual vexo::Unsubscribe watch(const QString& dialogId, std::int64_t messageId,
                                    std::function<void(Lottery)> changed) = 0;
    // Asks the service for a fresh record (not waited for; failures are printed).
    virtual void read(const QString& dialogId, std::int64_t messageId) = 0;

    // The group's member count as cached (none when the list is empty), and the fresh count.
    virtual std::optional<int> cachedMembers(std::int64_t gid) const = 0;
    virtual QCoro::Task<int> members(std::int64_t gid) = 0;

    // The name of a user as cached: the nickname, else "User " and the uid.
    virtual QString nickname(std::int64_t uid) const = 0;
    // The avatar of a user as cached; an uncached user shows the initials of the name.
    virtual EnvelopeAvatar avatar(std::int64_t uid) const = 0;
    // Loads the users that are not cached; `loaded` when any arrived.
    virtual void hydrate(std::vector<std::int64_t> uids, std::function<void()> loaded) = 0;

    // Writes `text` as a new file named `name` in the private temporary folder: its path.
    // Throws when it cannot.
    virtual QString writeTemporary(const QString& name, const QByteArray& text) = 0;
    // Hands a file to the desktop's save dialog.
    virtual QCoro::Task<EnvelopeSaveOutcome> saveCopy(QString path, QString mimeType) = 0;
};

} // namespace tovik
