/*
 * Gives the envelope screens their data and actions out of one account's services without keeping
 * that account alive. The object holds only a weak pointer; the methods that use the account lock
 * it anew and look up the service they need. Each then decides what a missing account means:
 * lookups fall back to a neutral value, while `create`, `draw` and `members` throw. Callbacks and
 * stop functions can outlast the account, so they look at the weak pointer again before acting.
 * Exports need no account: `writeTemporary` makes a file and `saveCopy` hands a path to the host's
 * save dialog.
 */
#include "app/shell/account_envelope_session.h"

#include "app/core/envelopes/envelope_service.h"
#include "app/core/groups/group_members_service.h"
#include "app/core/platform/private_temp_root.h"
#include "app/core/records/record_extensions.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/core/users/user_service.h"
#include "app/shell/app.h"
#include "app/widgets/message/assets/asset_actions.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/time_context.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <stdexcept>

namespace tovik {
namespace {

// The signed-in account's envelopes, users and members for the envelope screens.
class AccountEnvelopeSession final : public EnvelopeSession {
public:
    explicit AccountEnvelopeSession(std::weak_ptr<AccountSession> account)
        : _account(std::move(account)) {}

    // Being alive is not enough: after a switch the old account may still exist, so it must also
    // be the very object the application now holds.
    bool current() const override {
        const auto graph = _account.lock();
        App* app = appOrNull();
        return graph && !graph->gone() && app && app->session().accountPtr() == graph;
    }

    // 0 stands for both no account and an account without a bound uid. An account marked gone
    // still answers while it exists.
    std::int64_t myUid() const override {
        const auto graph = _account.lock();
        return graph ? graph->boundUid().value_or(0) : 0;
    }

    QDateTime now() const override { return vexo::clock().now(); }

    QCoro::Task<proto::Lottery> create(EnvelopeDraft draft) override {
        // Looked up inside the coroutine, so a missing account reaches the caller as an exception
        // from the awaited task.
        EnvelopeService& envelopes = service();
        // Each call in a statement of its own: g++ 12 destroys the temporaries of an awaiting
        // full expression twice, and the dialog id's text would lose a reference it still has.
        auto creating = envelopes.create(
            EnvelopeService::NewEnvelope{draft.amount, draft.dialogId, draft.includeSender,
                                         draft.lucky, draft.title, draft.shares});
        co_return co_await std::move(creating);
    }

    QCoro::Task<proto::Lottery> draw(proto::Lottery lottery) override {
        EnvelopeService& envelopes = service();
        auto drawing = envelopes.draw(std::move(lottery));
        co_return co_await std::move(drawing);
    }

    // `changed` runs once before this returns, with the present value or null, and then on each
    // change; the caller must be ready for it that early.
    vexo::Unsubscribe watch(const QString& dialogId, std::int64_t messageId,
                            std::function<void(Lottery)> changed) override {
        const auto graph = _account.lock();
        auto* envelopes =
            graph && !graph->gone() ? graph->services().find<EnvelopeService>() : nullptr;
        // Without an account the caller still gets its first call and a stop function it can run,
        // so it needs no special case.
        if (!envelopes) {
            changed(nullptr);
            return [] {};
        }
        EnvelopeService::LiveEnvelope& live = envelopes->watch(dialogId, messageId);
        changed(live.value());
        // The callback holds `live` by reference and reads it afresh each time, so the watched
        // value must stay in place while subscribed.
        vexo::Unsubscribe stop = vexo::subscribe(live, [&live, changed] { changed(live.value()); });
        // The watched value lives as long as the graph: stop only while it does.
        return [weak = _account, stop] {
            // The lock keeps the account in being while `stop` runs. `gone()` is not asked: an
            // account on its way out still has its subscription ended.
            if (const auto alive = weak.lock()) {
                stop();
            }
        };
    }

    void read(const QString& dialogId, std::int64_t messageId) override {
        const auto graph = _account.lock();
        if (auto* envelopes =
                graph && !graph->gone() ? graph->services().find<EnvelopeService>() : nullptr) {
            // Nobody awaits this, so the caller learns neither its end nor its outcome.
            vexo::detach(envelopes->read(dialogId, messageId));
        }
    }

    std::optional<int> cachedMembers(std::int64_t gid) const override {
        const auto graph = _account.lock();
        auto* members =
            graph && !graph->gone() ? graph->services().find<GroupMembersService>() : nullptr;
        if (!members) {
            return std::nullopt;
        }
        const auto cached = members->cached(gid);
        // An empty cached list counts as not known, so the answer is either nothing or at least 1.
        if (!cached || cached->empty()) {
            return std::nullopt;
        }
        return static_cast<int>(cached->size());
    }

    QCoro::Task<int> members(std::int64_t gid) override {
        // Held in the coroutine's frame, so the account outlives the wait for the list.
        const auto graph = _account.lock();
        auto* members =
            graph && !graph->gone() ? graph->services().find<GroupMembersService>() : nullptr;
        if (!members) {
            throw std::runtime_error("the account is gone");
        }
        const auto list = co_await members->list(gid);
        // Here a null list gives 0, where `cachedMembers` gives nothing.
        co_return list ? static_cast<int>(list->size()) : 0;
    }

    QString nickname(std::int64_t uid) const override {
        const auto graph = _account.lock();
        const auto* users =
            graph && !graph->gone() ? graph->services().find<UserService>() : nullptr;
        // An unknown user goes in as null with the uid, which leaves the fallback name to
        // `displayName`.
        return displayName(users ? users->user(uid) : nullptr, uid);
    }

    EnvelopeAvatar avatar(std::int64_t uid) const override {
        const auto graph = _account.lock();
        const auto* users =
            graph && !graph->gone() ? graph->services().find<UserService>() : nullptr;
        const proto::User* user = users ? users->user(uid) : nullptr;
        if (!user) {
            return {};
        }
        return {proto::avatarFile(*user), proto::isBot(user)};
    }

    // `loaded` is no signal of completion: it stays silent when there is no account, when no uids
    // are given, when hydrating reports nothing, and when the account has gone meanwhile.
    void hydrate(std::vector<std::int64_t> uids, std::function<void()> loaded) override {
        const auto graph = _account.lock();
        auto* users = graph && !graph->gone() ? graph->services().find<UserService>() : nullptr;
        if (!users || uids.empty()) {
            return;
        }
        // The lambda captures nothing and takes everything as parameters. Parameters are kept in
        // the coroutine's frame, while captures would die with the temporary lambda at the first
        // suspension.
        vexo::detach([](UserService& service, std::weak_ptr<AccountSession> weak,
                        std::vector<std::int64_t> wanted,
                        std::function<void()> done) -> QCoro::Task<void> {
            auto hydrating = service.hydrate(std::move(wanted));
            const bool any = co_await std::move(hydrating);
            if (any && !weak.expired() && done) {
                done();
            }
        }(*users, _account, std::move(uids), std::move(loaded)));
    }

    // A path returned earlier for the same name leads to the new text after this call.
    QString writeTemporary(const QString& name, const QByteArray& text) override {
        const QString folder = PrivateTempRoot::open().folder(QStringLiteral("exports"));
        const QString path = QDir(folder).filePath(name);
        // Our own earlier export of the same name gives way to the new one.
        QFile::remove(path);
        QString error;
        const auto file = PrivateTempRoot::createExclusive(path, &error);
        // Flushed within the check because a buffered write can accept bytes the disk later
        // refuses. Only a failed creation is expected to fill `error`; an empty one is reported as
        // a short write.
        if (!file || file->write(text) != text.size() || !file->flush()) {
            throw std::runtime_error(error.isEmpty() ? std::string("short write")
                                                     : error.toStdString());
        }
        file->close();
        return path;
    }

    QCoro::Task<EnvelopeSaveOutcome> saveCopy(QString path, QString mimeType) override {
        // The save dialog of the host the application runs in.
        App* app = appOrNull();
        // Lives in the coroutine's frame, so it is still there when the dialog answers. Without an
        // application it gets a null messenger.
        ChannelFileExportPlatform platform(app ? app->environment().messenger : nullptr);
        try {
            auto saving = platform.saveCopy(path, mimeType);
            const FileSaveStatus status = co_await std::move(saving);
            if (status == FileSaveStatus::denied) {
                // Refused storage access is a save that failed, not one the user called off.
                co_return EnvelopeSaveOutcome::failed;
            }
            // A status that is neither denied nor saved counts as called off by the user.
            co_return status == FileSaveStatus::saved ? EnvelopeSaveOutcome::saved
                                                      : EnvelopeSaveOutcome::cancelled;
        } catch (const std::exception& error) {
            // Turned into an outcome here, so the caller has one result to handle and no exception
            // from the save.
            qDebug().noquote() << "[envelope] saveCopy failed:" << error.what();
            co_return EnvelopeSaveOutcome::failed;
        }
    }

private:
    // Throws where the lookups fall back, since its callers have no neutral answer to give. The
    // returned reference does not keep the account alive.
    EnvelopeService& service() const {
        const auto graph = _account.lock();
        auto* envelopes =
            graph && !graph->gone() ? graph->services().find<EnvelopeService>() : nullptr;
        if (!envelopes) {
            throw std::runtime_error("the account is gone");
        }
        return *envelopes;
    }

    // Weak, so that an open envelope screen cannot prolong the life of an account that has been
    // let go.
    std::weak_ptr<AccountSession> _account;
};

} // namespace

// An account that has already expired is accepted: the session then answers like one whose account
// went later.
std::shared_ptr<EnvelopeSession> accountEnvelopeSession(std::weak_ptr<AccountSession> account) {
    return std::make_shared<AccountEnvelopeSession>(std::move(account));
}

} // namespace tovik
