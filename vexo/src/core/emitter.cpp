#include "vexo/src/core/emitter.h"

#include "vexo/src/core/error_report.h"

#include <QString>

#include <algorithm>

namespace vexo {

// The listener list. Emitters share it with their unsubscribe actions (weakly) and with running
// notifications (strongly), so neither outlives nor dangles.
struct Emitter::Core {
    struct Entry {
        std::uint64_t id; // 0: removed, waiting for the notifications in progress to end
        // Boxed so that a listener stays put while it runs, even if the list grows meanwhile.
        std::unique_ptr<Listener> listener;
    };

    std::vector<Entry> entries;
    std::uint64_t nextId = 1;
    int notifying = 0; // depth of nested notifications in progress
    bool hasRemoved = false;
    bool closed = false;
    Emitter* owner = nullptr;

    ListenerId add(Listener listener) {
        if (closed) {
            return ListenerId{0};
        }
        const auto id = nextId++;
        entries.push_back({id, std::make_unique<Listener>(std::move(listener))});
        return ListenerId{id};
    }

    void remove(ListenerId which) {
        const auto id = static_cast<std::uint64_t>(which);
        auto it = std::find_if(entries.begin(), entries.end(),
                               [id](const Entry& e) { return e.id == id; });
        if (id == 0 || it == entries.end()) {
            return;
        }
        if (notifying > 0) {
            it->id = 0; // a running listener may be removing itself: keep it alive for now
            hasRemoved = true;
        } else {
            entries.erase(it);
        }
    }

    void close() {
        closed = true;
        if (notifying > 0) {
            for (auto& entry : entries) {
                entry.id = 0;
            }
            hasRemoved = true;
        } else {
            entries.clear();
        }
    }

    void notify() {
        ++notifying;
        const size_t end = entries.size(); // listeners added from now on wait for the next one
        for (size_t i = 0; i < end && i < entries.size(); ++i) {
            if (entries[i].id == 0) {
                continue;
            }
            Listener& listener = *entries[i].listener;
            try {
                listener();
            } catch (...) {
                reportUiError({std::current_exception(),
                               QStringLiteral("vexo"),
                               QStringLiteral("while dispatching notifications"),
                               {}});
            }
        }
        if (--notifying == 0 && hasRemoved) {
            std::erase_if(entries, [](const Entry& e) { return e.id == 0; });
            hasRemoved = false;
        }
    }
};

Emitter::Emitter() : _core(std::make_shared<Core>()) {
    _core->owner = this;
}

Emitter::~Emitter() {
    if (!disposed()) {
        try {
            dispose();
        } catch (...) {
            reportUiError({std::current_exception(),
                           QStringLiteral("vexo"),
                           QStringLiteral("while disposing"),
                           {}});
        }
    }
    _core->close();
    _core->owner = nullptr;
}

ListenerId Emitter::addListener(Listener listener) {
    return _core->add(std::move(listener));
}

void Emitter::removeListener(ListenerId id) {
    _core->remove(id);
}

bool Emitter::hasListeners() const {
    return std::any_of(_core->entries.begin(), _core->entries.end(),
                       [](const Core::Entry& e) { return e.id != 0; });
}

void Emitter::dispose() {
    _bag.dispose();
    _core->close();
}

std::function<void()> Emitter::disposeAction() const {
    return [weak = std::weak_ptr<Core>(_core)] {
        if (auto core = weak.lock(); core && core->owner) {
            core->owner->dispose();
        }
    };
}

void Emitter::notifyListeners() {
    // Held here, the list survives a listener that destroys this emitter.
    const auto core = _core;
    core->notify();
}

Unsubscribe subscribe(Emitter& source, Listener listener) {
    const ListenerId id = source.addListener(std::move(listener));
    return [weak = std::weak_ptr<Emitter::Core>(source._core), id] {
        if (auto core = weak.lock()) {
            core->remove(id);
        }
    };
}

Unsubscribe Emitter::subscribe(const std::vector<Emitter*>& sources, const Listener& listener) {
    std::vector<Unsubscribe> parts;
    parts.reserve(sources.size());
    for (auto* source : sources) {
        parts.push_back(vexo::subscribe(*source, listener));
    }
    return [parts = std::move(parts)] {
        for (const auto& unsubscribe : parts) {
            unsubscribe();
        }
    };
}

Subscription& Subscription::add(Emitter& source) {
    if (!disposed()) {
        addDispose(vexo::subscribe(source, [this] { notifyListeners(); }));
    }
    return *this;
}

} // namespace vexo
