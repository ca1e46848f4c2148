#include "vexo/src/channels/binary_messenger.h"

#include "vexo/src/channels/channel_warning.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>
#include <QThread>

#include <exception>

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

    Side sides[2];
    std::uint64_t lastRegistration = 0;

    void remove(int side, const QString& channel) {
        sides[side].handlers.remove(channel);
        sides[side].order.removeAll(channel);
    }

    // Main thread.
    void deliver(int toSide, const QString& channel, const QByteArray& message,
                 BinaryReplyCallback onReply) {
        BinaryReply reply(weak_from_this(), channel, std::move(onReply));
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

    static void post(std::weak_ptr<MessengerCore> core, int toSide, const QString& channel,
                     QByteArray message, BinaryReplyCallback onReply) {
        postToMainThread([core = std::move(core), toSide, channel, message = std::move(message),
                          onReply = std::move(onReply)]() mutable {
            if (auto alive = core.lock()) {
                alive->deliver(toSide, channel, message, std::move(onReply));
            }
        });
    }
};

} // namespace detail

BinaryReply::BinaryReply(std::weak_ptr<detail::MessengerCore> core, QString channel,
                         BinaryReplyCallback callback)
    : _core(std::move(core)), _channel(std::move(channel)), _callback(std::move(callback)) {}

BinaryReply::BinaryReply(BinaryReply&& other) noexcept
    : _core(std::move(other._core))
    , _channel(std::move(other._channel))
    , _callback(std::exchange(other._callback, {})) {}

BinaryReply& BinaryReply::operator=(BinaryReply&& other) noexcept {
    if (this != &other) {
        if (_callback) {
            send(std::nullopt);
        }
        _core = std::move(other._core);
        _channel = std::move(other._channel);
        _callback = std::exchange(other._callback, {});
    }
    return *this;
}

BinaryReply::~BinaryReply() {
    if (_callback) {
        channelWarning(
            QStringLiteral("a message on %1 was dropped without an answer").arg(_channel));
        send(std::nullopt);
    }
}

void BinaryReply::send(std::optional<QByteArray> reply) {
    auto callback = std::exchange(_callback, {});
    if (!callback) {
        return;
    }
    postToMainThread([core = _core, callback = std::move(callback), reply = std::move(reply)] {
        // The sender's side is gone with the messenger: nobody is left to tell.
        if (core.lock()) {
            callback(reply);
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

MessagePoster BinaryMessenger::poster() const {
    return MessagePoster(_core, 1 - _side);
}

MessengerPair::MessengerPair()
    : _core(std::make_shared<detail::MessengerCore>()), _app(_core, 0), _host(_core, 1) {}

MessengerPair::~MessengerPair() {
    if (defaultMessenger() == &_app) {
        setDefaultMessenger(nullptr);
    }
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
