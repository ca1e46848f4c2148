/*
 * Builds the message, system and removal sections of a chat stream, each handing its base a time
 * and an estimated height, and decides which messages belong to one run.
 */
#include "app/models/stream/section_kinds.h"

#include "app/core/design/design_text.h"

#include <cmath>

namespace tovik {

namespace {
constexpr double kMessageSectionEnvelopeGap = 8;
} // namespace

// The base is initialised first, so the time and the estimate are read before the message is moved
// into `_message`.
MessageSection::MessageSection(Message message, MessageStatus initialStatus,
                               std::optional<QString> key, double textScale)
    : StreamSection(message.stamp.timestamp, estimate(message.content, textScale))
    , status(initialStatus)
    , bubbleKey(std::move(key))
    , _message(std::move(message)) {}

double MessageSection::envelopeHeight(double textScale) {
    const TextStyle& footnote = designText().footnote;
    return layout::envelopeBubbleSize(textScale).height() + kMessageSectionEnvelopeGap +
           std::round(footnote.size * textScale * footnote.height.value_or(1.0));
}

// The parts add up: text with an attachment gives 48 + 227 = 275, and content with none of the
// three gives 0.
double MessageSection::estimate(const MessageContent& content, double textScale) {
    double height = 0;
    if (content.rich) {
        height += kTextEstimate;
    }
    if (content.asset) {
        height += kAssetEstimate;
    }
    if (content.envelope) {
        height += envelopeHeight(textScale);
    }
    return height;
}

std::int64_t MessageSection::senderUid() const {
    return _message.sender ? _message.sender->uid : 0;
}

// A section whose `run()` is empty does not match, even when this message has no sender and its
// uid is 0.
bool MessageSection::sameRun(const StreamSection& other) const {
    return other.run() == senderUid() && other.key() == key();
}

SystemSection::SystemSection(std::int64_t id, QString line, std::optional<std::int64_t> pinned,
                             bool joinedHere, std::int64_t timeMs)
    : StreamSection(timeMs, kEstimate)
    , messageId(id)
    , text(std::move(line))
    , pinnedId(pinned)
    , joined(joinedHere) {}

RemovedSection::RemovedSection(QString notice, std::int64_t timeMs)
    : StreamSection(timeMs, kEstimate), text(std::move(notice)), timeMs(timeMs) {}

} // namespace tovik
