/*
 * Keeps the picked messages as string keys in a vector, so the order of picking survives. Toggling
 * and lookup go through the same key function, so two copies of a message match whenever their ids
 * do. Both changing methods notify listeners after the keys are updated.
 */
#include "app/models/chat/message_selection.h"

#include <algorithm>

namespace tovik {

QString MessageSelection::keyOf(const Message& message) {
    if (message.clientMessageId && !message.clientMessageId->isEmpty()) {
        return QStringLiteral("c") + *message.clientMessageId;
    }
    // The prefixes keep the two id kinds apart: client id "5" gives "c5" and message id 5 gives
    // "m5".
    return QStringLiteral("m") + QString::number(message.id.value_or(0));
}

void MessageSelection::toggle(const Message& message) {
    const QString key = keyOf(message);
    const auto found = std::find(_keys.begin(), _keys.end(), key);
    if (found == _keys.end()) {
        _keys.push_back(key);
    } else {
        _keys.erase(found);
    }
    notifyListeners();
}

bool MessageSelection::contains(const Message& message) const {
    return std::find(_keys.begin(), _keys.end(), keyOf(message)) != _keys.end();
}

void MessageSelection::clear() {
    _keys.clear();
    notifyListeners();
}

} // namespace tovik
