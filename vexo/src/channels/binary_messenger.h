#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vexo {

namespace detail {
struct MessengerCore;
}

// What a handler answers: bytes, or nothing when nobody handled the message.
using BinaryReplyCallback = std::function<void(std::optional<QByteArray> reply)>;

// The one answer to one message. Move-only; answer it once, from any thread: the answer is
// carried to the sender on the main thread. Dropping it unanswered answers nothing, which the
// sender sees as the missing-handler failure, so a forgotten reply never leaves a caller hanging.
// An answer given after the pair has ended goes nowhere: the sender has heard already.
class BinaryReply {
public:
    BinaryReply() = default;
    BinaryReply(BinaryReply&& other) noexcept;
    BinaryReply& operator=(BinaryReply&& other) noexcept;
    BinaryReply(const BinaryReply&) = delete;
    BinaryReply& operator=(const BinaryReply&) = delete;
    ~BinaryReply();

    void send(std::optional<QByteArray> reply);
    bool isPending() const { return _waiter != 0; }

private:
    friend struct detail::MessengerCore;
    BinaryReply(std::weak_ptr<detail::MessengerCore> core, QString channel, std::uint64_t waiter);

    std::weak_ptr<detail::MessengerCore> _core;
    QString _channel;
    // The sender's place in the pair's table of waiters; 0 once answered or when nobody waits.
    std::uint64_t _waiter = 0;
};

using MessageHandler = std::function<void(const QByteArray& message, BinaryReply reply)>;

// Posts messages to the other side from any thread, also after the messenger is gone (they are
// then dropped, and a sender waiting for an answer hears the missing-handler failure). Event
// sinks keep one so that workers can send events.
class MessagePoster {
public:
    MessagePoster() = default;
    void post(const QString& channel, QByteArray message, BinaryReplyCallback onReply = {}) const;

private:
    friend class BinaryMessenger;
    MessagePoster(std::weak_ptr<detail::MessengerCore> core, int toSide)
        : _core(std::move(core)), _toSide(toSide) {}

    std::weak_ptr<detail::MessengerCore> _core;
    int _toSide = 0;
};

// One handler set on one side. It does not keep the handler or the messenger alive.
class HandlerRegistration {
public:
    HandlerRegistration() = default;

    // Main thread. Removes the handler if it is still the one this registration set and the
    // messenger still exists; says whether it did.
    bool remove() const;

private:
    friend class BinaryMessenger;
    HandlerRegistration(std::weak_ptr<detail::MessengerCore> core, int side, QString channel,
                        std::uint64_t id)
        : _core(std::move(core)), _side(side), _channel(std::move(channel)), _id(id) {}

    std::weak_ptr<detail::MessengerCore> _core;
    int _side = 0;
    QString _channel;
    std::uint64_t _id = 0;
};

// One side of the in-process channel link between App and Orvane. Each side has its own table
// of handlers, one per channel name; a message sent on one side reaches the other side's handler
// for that channel. So one channel name can carry calls both ways (App calls the plug-in, the
// plug-in calls App) without either handler seeing its own calls.
//
// Every delivery is queued on the main thread: a handler never runs inside `send`, and a reply
// never runs inside the handler that produced it, even when a worker thread answers. Messages
// from one thread arrive in the order they were sent.
class BinaryMessenger {
public:
    BinaryMessenger(const BinaryMessenger&) = delete;
    BinaryMessenger& operator=(const BinaryMessenger&) = delete;

    // Any thread. `onReply` runs once on the main thread with the other side's answer, or with
    // nothing when that side has no handler for the channel or the pair ends first.
    void send(const QString& channel, QByteArray message, BinaryReplyCallback onReply = {}) const;

    // Main thread. Replaces the handler of `channel`; an empty handler removes it.
    HandlerRegistration setMessageHandler(const QString& channel, MessageHandler handler);

    bool hasHandler(const QString& channel) const;

    // The channels this side handles, in the order their handlers were first set.
    QStringList handledChannels() const;

    // Any thread. How many messages sent from this side still wait for their answer.
    std::size_t unansweredCalls() const;

    MessagePoster poster() const;

private:
    friend class MessengerPair;
    BinaryMessenger(std::shared_ptr<detail::MessengerCore> core, int side);

    std::shared_ptr<detail::MessengerCore> _core;
    int _side;
};

// The two connected sides. The host creates the pair on the main thread before it loads App,
// serves its plug-ins on `host()` and hands `app()` to App; both sides stop delivering when the
// pair is destroyed. Nothing waits on a pair that is gone: as it goes, every sender still
// waiting for an answer hears the missing-handler failure, at once, so its work can end even
// when no event loop runs after it.
class MessengerPair {
public:
    MessengerPair();
    ~MessengerPair();

    MessengerPair(const MessengerPair&) = delete;
    MessengerPair& operator=(const MessengerPair&) = delete;

    BinaryMessenger& app() { return _app; }
    BinaryMessenger& host() { return _host; }

private:
    std::shared_ptr<detail::MessengerCore> _core;
    BinaryMessenger _app;
    BinaryMessenger _host;
};

// The messenger through which App's code reaches the host: the App side handed to App's entry
// point, as the toolkit's default messenger. Null before App started and once the host's
// messengers are gone. Main thread only.
BinaryMessenger* defaultMessenger();
void setDefaultMessenger(BinaryMessenger* messenger);

} // namespace vexo
