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

EnvelopeFlights& envelopeFlights() {
    static EnvelopeFlights flights;
    return flights;
}

} // namespace tovik
