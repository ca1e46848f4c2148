#pragma once

#include "app/models/message.h"
#include "app/models/stream/stream_section.h"
#include "vexo/src/core/emitter.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace tovik {

// One message of the chat. Its status, highlight and searched text move on without the section
// being replaced; consecutive messages of one sender on one day form a run.
class MessageSection final : public StreamSection {
public:
    MessageSection(Message message, MessageStatus status,
                   std::optional<QString> bubbleKey = std::nullopt, double textScale = 1.0);

    static constexpr double kTextEstimate = 48;
    static constexpr double kAssetEstimate = 227;
    // The height of a message before it is measured: its text, its attachment, its envelope.
    static double estimate(const MessageContent& content, double textScale);
    // An envelope bubble and one footnote line below it.
    static double envelopeHeight(double textScale);

    const Message& message() const { return _message; }
    std::int64_t senderUid() const;
    std::optional<std::int64_t> run() const override { return senderUid(); }
    bool sameRun(const StreamSection& other) const override;

    vexo::ValueEmitter<MessageStatus> status;
    // The flash of a located message, 0 when none.
    vexo::ValueEmitter<double> highlight{0.0};
    // The text to mark inside the bubble.
    vexo::ValueEmitter<std::optional<QString>> highlightQuery;
    // Identifies the bubble on screen (fly-in, gallery source, envelope landing); handed on to
    // the section that replaces this one.
    std::optional<QString> bubbleKey;
    // The fly-in progress while the message flies in from the composer; none otherwise.
    std::shared_ptr<vexo::ValueEmitter<double>> flyIn;

private:
    Message _message;
};

// A line of the service: who joined, what was pinned. Never joins a run.
class SystemSection final : public StreamSection {
public:
    SystemSection(std::int64_t messageId, QString text, std::optional<std::int64_t> pinnedId,
                  bool joined, std::int64_t timeMs);

    static constexpr double kEstimate = 32;

    const std::int64_t messageId;
    const QString text;
    const std::optional<std::int64_t> pinnedId; // tapping the line locates this message
    const bool joined;                          // drawn as the divider where the user joined
};

// The notice at the newest end after the user was removed from the group.
class RemovedSection final : public StreamSection {
public:
    RemovedSection(QString text, std::int64_t timeMs);

    static constexpr double kEstimate = 32;

    const QString text;
    const std::int64_t timeMs; // kept so the notice can be worded again in another language
};

} // namespace tovik
