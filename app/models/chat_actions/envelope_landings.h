#pragma once

#include "app/models/envelope.h"
#include "vexo/src/async/promise.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace tovik {

// Where a just-sent envelope's bubble is in the stream: the key of its bubble.
struct EnvelopeBubbleSlot {
    QString bubbleKey;
    friend bool operator==(const EnvelopeBubbleSlot&, const EnvelopeBubbleSlot&) = default;
};

// The envelope bubbles that the envelope form waits for after a send, by message id. A landing
// for a message whose bubble is there answers at once; otherwise it answers when the live diff
// adds the message's section (`arrived`). A second landing for the same message shares the
// first one's answer (nobody is left waiting), and disposing the chat screen fails the landings
// still waiting, so that the form can close on its own.
class EnvelopeLandings {
public:
    EnvelopeLandings() = default;
    ~EnvelopeLandings();
    EnvelopeLandings(const EnvelopeLandings&) = delete;
    EnvelopeLandings& operator=(const EnvelopeLandings&) = delete;

    // `shown`: the bubble of the message when its section is in the stream now.
    QCoro::Task<EnvelopeBubbleSlot> land(std::int64_t messageId,
                                         std::optional<EnvelopeBubbleSlot> shown);
    // The live diff added the section of this message.
    void arrived(std::int64_t messageId, const EnvelopeBubbleSlot& slot);
    // The chat screen goes away.
    void failAll();
    bool waiting(std::int64_t messageId) const { return _waiting.count(messageId) > 0; }

private:
    std::map<std::int64_t, vexo::Promise<EnvelopeBubbleSlot>> _waiting;
};

// What a tap on an envelope bubble opens: the draw sheet while it can be drawn, else the
// results.
enum class EnvelopeOpening { drawSheet, results };
EnvelopeOpening envelopeOpeningFor(const Envelope& envelope);

} // namespace tovik
