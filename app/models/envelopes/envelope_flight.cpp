/*
 * Keeps two lists that meet when a card lands: the open flights, asked whether they hold a bubble
 * hidden, and the bubbles, asked where they show. Flights are held by address, so each must be
 * removed before it is destroyed. Changes on the flights' side notify listeners; a bubble's place
 * is asked for anew by bubbleRect.
 */
#include "app/models/envelopes/envelope_flight.h"

#include <algorithm>

namespace tovik {

void EnvelopeFlights::add(const EnvelopeFlight& flight) {
    if (std::find(_flights.begin(), _flights.end(), &flight) == _flights.end()) {
        _flights.push_back(&flight);
        notifyListeners();
    }
}

void EnvelopeFlights::remove(const EnvelopeFlight& flight) {
    const auto found = std::find(_flights.begin(), _flights.end(), &flight);
    if (found != _flights.end()) {
        _flights.erase(found);
        notifyListeners();
    }
}

bool EnvelopeFlights::takes(const QString& bubbleKey) const {
    return std::any_of(_flights.begin(), _flights.end(),
                       [&](const EnvelopeFlight* flight) { return flight->takes(bubbleKey); });
}

vexo::Unsubscribe EnvelopeFlights::place(const QString& bubbleKey, Where where) {
    const int id = _nextPlaced++;
    _placed.push_back(Placed{id, bubbleKey, std::move(where)});
    // Removal goes by id, since two rows may hold the same key at once.
    return [this, id] {
        std::erase_if(_placed, [id](const Placed& placed) { return placed.id == id; });
    };
}

std::optional<QRectF> EnvelopeFlights::bubbleRect(const QString& bubbleKey) const {
    // The newest bubble of the key first: a rebuilt row replaces the one it stands in for.
    for (auto it = _placed.rbegin(); it != _placed.rend(); ++it) {
        if (it->bubbleKey == bubbleKey) {
            // A newer bubble that does not show is passed over, so an older one can still answer.
            if (auto rect = it->where()) {
                return rect;
            }
        }
    }
    return std::nullopt;
}

EnvelopeFlights& envelopeFlights() {
    static EnvelopeFlights flights;
    return flights;
}

} // namespace tovik
