#pragma once

#include "vexo/src/core/emitter.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tovik {

// A screen that flies an envelope card over the chat while it holds that envelope's bubble
// hidden (the draw sheet, the sending form).
class EnvelopeFlight {
public:
    virtual ~EnvelopeFlight() = default;
    // True while the screen holds the bubble with this key hidden.
    virtual bool takes(const QString& bubbleKey) const = 0;
};

// The flights open now. Bubbles ask it whether they are taken and follow it: it notifies when a
// flight comes, goes or changes what it takes.
class EnvelopeFlights final : public vexo::Emitter {
public:
    void add(const EnvelopeFlight& flight);
    void remove(const EnvelopeFlight& flight);
    // A flight started or stopped taking a bubble.
    void changed() { notifyListeners(); }
    bool takes(const QString& bubbleKey) const;

    // A bubble tells where it shows (in global coordinates, none while it does not), for a
    // flight to land on it; the result stops telling.
    using Where = std::function<std::optional<QRectF>()>;
    vexo::Unsubscribe place(const QString& bubbleKey, Where where);
    // Where the bubble with this key shows now, read again on every frame of a flight.
    std::optional<QRectF> bubbleRect(const QString& bubbleKey) const;

private:
    struct Placed {
        int id;
        QString bubbleKey;
        Where where;
    };

    std::vector<const EnvelopeFlight*> _flights;
    std::vector<Placed> _placed;
    int _nextPlaced = 0;
};

EnvelopeFlights& envelopeFlights();

} // namespace tovik
