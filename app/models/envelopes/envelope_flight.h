#pragma once

#include "vexo/src/core/emitter.h"

#include <QString>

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

private:
    std::vector<const EnvelopeFlight*> _flights;
};

EnvelopeFlights& envelopeFlights();

} // namespace tovik
