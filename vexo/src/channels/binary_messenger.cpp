#include "vexo/src/channels/binary_messenger.h"

#include "vexo/src/channels/channel_warning.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <exception>
#include <map>
#include <mutex>

namespace vexo {
namespace {

// Runs `work` later on the main thread, whichever thread asks.
void postToMainThread(std::function<void()> work) {
    auto* application = QCoreApplication::instance();
    if (!application) {
        return;
    }
    QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

} // namespace

namespace detail {

struct MessengerCore : std::enable_shared_from_this<MessengerCore> {
    struct Registration {
        std::uint64_t id;
        std::shared_ptr<const MessageHandler> handler;
    };
    struct Side {
        QHash<QString, Registration> handlers;
        QStringList order;
    };
    // A sender waiting for the answer to one message. Keyed by an id that grows with each send,
    // so that the senders of a pair that ends hear in the order they sent.
    struct Waiter {
        int fromSide;
        QString channel;
        BinaryReplyCallback onReply;
    };

    Side sides[2];
    std::uint64_t lastRegistration = 0;

    // Senders may be on any thread; answers and the end of the pair come on the main thread.
    mutable std::mutex waitersLock;
    std::map<std::uint64_t, Waiter> waiters;
    std::uint64_t lastWaiter = 0;
    bool ended = false;

    void remove(int side, const QString& channel) {
        sides[side].handlers.remove(channel);
        sides[side].order.removeAll(channel);
    }

    // Any thread. Keeps `onReply` until its answer comes or the pair ends; 0 when nobody waits.
    // Once the pair has ended nothing will answer: the sender hears so on the main thread.
    std::uint64_t wait(int fromSide, const QString& channel, BinaryReplyCallback onReply) {
        if (!onReply) {
            return 0;
        }
        {
            const std::lock_guard lock(waitersLock);
            if (!ended) {
                const std::uint64_t id = ++lastWaiter;
                waiters.emplace(id, Waiter{fromSide, channel, std::move(onReply)});
                return id;
            }
        }
        answerLater(std::move(onReply));
        return 0;
    }

    std::size_t waiting(int fromSide) const {
        const std::lock_guard lock(waitersLock);
        return std::size_t(std::count_if(waiters.begin(), waiters.end(), [&](const auto& entry) {
            return entry.second.fromSide == fromSide;
        }));
    }

    // The waiter of `id`, once: whoever comes first, its answer or the end of the pair, has it.
    BinaryReplyCallback take(std::uint64_t id) {
        const std::lock_guard lock(waitersLock);
        const auto found = waiters.find(id);
        if (found == waiters.end()) {
            return {};
        }
        BinaryReplyCallback onReply = std::move(found->second.onReply);
        waiters.erase(found);
        return onReply;
    }

    // Main thread, as the pair ends. Every sender still waiting hears the missing-handler
    // answer now, while the event loop may already have stopped for good. A failure may make its
    // sender call again (a camera closed after its start failed): those calls are failed in the
    // next round, for a few rounds, so that such a chain still ends; later ones hear on a later
    // turn of the event loop.
    void end() {
        constexpr int kRounds = 8;
        for (int round = 0; round <= kRounds; ++round) {
            std::map<std::uint64_t, Waiter> unanswered;
            {
                const std::lock_guard lock(waitersLock);
                unanswered.swap(waiters);
                ended = unanswered.empty() || round == kRounds;
            }
            for (auto& [id, waiter] : unanswered) {
                channelWarning(QStringLiteral("a call on %1 was still waiting when the host went")
                                   .arg(waiter.channel));
                if (round == kRounds) {
                    answerLater(std::move(waiter.onReply));
                } else {
                    waiter.onReply(std::nullopt);
                }
            }
            if (unanswered.empty()) {
                return;
            }
        }
    }

    static void answerLater(BinaryReplyCallback onReply) {
        postToMainThread([onReply = std::move(onReply)] { onReply(std::nullopt); });
    }

    // Main thread.
    void deliver(int toSide, const QString& channel, const QByteArray& message,
                 std::uint64_t waiter) {
        BinaryReply reply(weak_from_this(), channel, waiter);
        // Holding the handler keeps it alive even if it removes itself while it runs.
        const auto handler = sides[toSide].handlers.value(channel).handler;
        if (!handler) {
            reply.send(std::nullopt);
            return;
        }
        try {
            (*handler)(message, std::move(reply));
        } catch (const std::exception& error) {
            channelWarning(QStringLiteral("handler of %1 failed: %2")
                               .arg(channel, QString::fromLocal8Bit(error.what())));
        } catch (...) {
            channelWarning(QStringLiteral("handler of %1 failed").arg(channel));
        }
    }

    static void post(const std::weak_ptr<MessengerCore>& core, int toSide, const QString& channel,
                     QByteArray message, BinaryReplyCallback onReply) {
        const auto alive = core.lock();
        if (!alive) {
            // The pair is gone: the message goes nowhere, and its sender hears so.
            if (onReply) {
                answerLater(std::move(onReply));
            }
            return;
        }
        const std::uint64_t waiter = alive->wait(1 - toSide, channel, std::move(onReply));
        postToMainThread([core, toSide, channel, message = std::move(message), waiter] {
            if (auto delivering = core.lock()) {
                delivering->deliver(toSide, channel, message, waiter);
            }
        });
    }
};

} // namespace detail

BinaryReply::BinaryReply(std::weak_ptr<detail::MessengerCore> core, QString channel,
                         std::uint64_t waiter)
    : _core(std::move(core)), _channel(std::move(channel)), _waiter(waiter) {}

BinaryReply::BinaryReply(BinaryReply&& other) noexcept
    : _core(std::move(other._core))
    , _channel(std::move(other._channel))
    , _waiter(std::exchange(other._waiter, 0)) {}

BinaryReply& BinaryReply::operator=(BinaryReply&& other) noexcept {
    if (this != &other) {
        if (_waiter) {
            send(std::nullopt);
        }
        _core = std::move(other._core);
        _channel = std::move(other._channel);
        _waiter = std::exchange(other._waiter, 0);
    }
    return *this;
}

BinaryReply::~BinaryReply() {
    if (_waiter) {
        channelWarning(
            QStringLiteral("a message on %1 was dropped without an answer").arg(_channel));
        send(std::nullopt);
    }
}

void BinaryReply::send(std::optional<QByteArray> reply) {
    const std::uint64_t waiter = std::exchange(_waiter, 0);
    if (!waiter) {
        return;
    }
    postToMainThread([core = _core, waiter, reply = std::move(reply)] {
        // A pair that ended has already answered its waiters.
        const auto alive = core.lock();
        if (auto onReply = alive ? alive->take(waiter) : BinaryReplyCallback()) {
            onReply(reply);
        }
    });
}

void MessagePoster::post(const QString& channel, QByteArray message,
                         BinaryReplyCallback onReply) const {
    detail::MessengerCore::post(_core, _toSide, channel, std::move(message), std::move(onReply));
}

BinaryMessenger::BinaryMessenger(std::shared_ptr<detail::MessengerCore> core, int side)
    : _core(std::move(core)), _side(side) {}

void BinaryMessenger::send(const QString& channel, QByteArray message,
                           BinaryReplyCallback onReply) const {
    detail::MessengerCore::post(_core, 1 - _side, channel, std::move(message), std::move(onReply));
}

HandlerRegistration BinaryMessenger::setMessageHandler(const QString& channel,
                                                       MessageHandler handler) {
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    if (!handler) {
        _core->remove(_side, channel);
        return {};
    }
    auto& side = _core->sides[_side];
    if (!side.handlers.contains(channel)) {
        side.order.append(channel);
    }
    const std::uint64_t id = ++_core->lastRegistration;
    side.handlers.insert(channel, {id, std::make_shared<const MessageHandler>(std::move(handler))});
    return HandlerRegistration(_core, _side, channel, id);
}

bool HandlerRegistration::remove() const {
    const auto core = _core.lock();
    if (!core) {
        return false;
    }
    const auto& handlers = core->sides[_side].handlers;
    const auto found = handlers.constFind(_channel);
    if (found == handlers.cend() || found->id != _id) {
        return false;
    }
    core->remove(_side, _channel);
    return true;
}

bool BinaryMessenger::hasHandler(const QString& channel) const {
    return _core->sides[_side].handlers.contains(channel);
}

QStringList BinaryMessenger::handledChannels() const {
    return _core->sides[_side].order;
}

std::size_t BinaryMessenger::unansweredCalls() const {
    return _core->waiting(_side);
}

MessagePoster BinaryMessenger::poster() const {
    return MessagePoster(_core, 1 - _side);
}

MessengerPair::MessengerPair()
    : _core(std::make_shared<detail::MessengerCore>()), _app(_core, 0), _host(_core, 1) {}

MessengerPair::~MessengerPair() {
    if (defaultMessenger() == &_app) {
        setDefaultMessenger(nullptr);
    }
    _core->end();
}

namespace {

BinaryMessenger*& defaultMessengerSlot() {
    static BinaryMessenger* messenger = nullptr;
    return messenger;
}

} // namespace

BinaryMessenger* defaultMessenger() {
    return defaultMessengerSlot();
}

void setDefaultMessenger(BinaryMessenger* messenger) {
    defaultMessengerSlot() = messenger;
}

} // namespace vexo
