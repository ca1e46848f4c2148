#pragma once

#include "app/models/message.h"
#include "vexo/src/core/emitter.h"

#include <QString>

#include <vector>

namespace tovik {

// The messages the chat screen has selected for a common action, in the order they were
// picked. A message is known by its client id while it has one, so that it keeps its place in
// the set when the service confirms it.
class MessageSelection final : public vexo::Emitter {
public:
    // "c" and the client id when there is one, else "m" and the message id.
    static QString keyOf(const Message& message);

    void toggle(const Message& message);
    bool contains(const Message& message) const;
    // Notifies even when the set was empty.
    void clear();
    int length() const { return static_cast<int>(_keys.size()); }
    bool isEmpty() const { return _keys.empty(); }
    const std::vector<QString>& keys() const { return _keys; }

private:
    std::vector<QString> _keys;
};

} // namespace tovik
