#include "vexo/src/core/emitter.h"

#include "vexo/src/core/error_report.h"

#include <QString>

#include <algorithm>

namespace vexo {

// The listener list. Emitters share it with their unsubscribe actions (weakly) and with running
// notifications (strongly), so neither outlives nor dangles.
struct Emitter::Core {
    struct Entry {
        std::uint64_t id; // ascending along the list
        bool removed = false;
        // Boxed so that a listener stays put while it runs, even if the list grows meanwhile.
        std::unique_ptr<Listener> listener;
    };

    std::vector<Entry> entries;
    std::size_t removedCount = 0; // removed entries still in the list
    std::uint64_t nextId = 1;
    int notifying = 0; // depth of nested notifications in progress
    bool closed = false;
    Emitter* owner = nullptr;

    ListenerId add(Listener listener) {
        if (closed) {
            return ListenerId{0};
        }
        const auto id = nextId++;
        entries.push_back({id, false, std::make_unique<Listener>(std::move(listener))});
        return ListenerId{id};
    }

    void remove(ListenerId which) {
        const auto id = static_cast<std::uint64_t>(which);
        auto it =
            std::lower_bound(entries.begin(), entries.end(), id,
                             [](const Entry& e, std::uint64_t wanted) { return e.id < wanted; });
        if (it == entries.end() || it->id != id || it->removed) {
            return;
        }
        markRemoved(*it);
        // Removed entries are swept in bulk, so removing many listeners stays linear.
        if (notifying == 0 && removedCount * 2 > entries.size()) {
            sweep();
        }
    }

    void close() {
        closed = true;
        for (auto& entry : entries) {
            if (!entry.removed) {
                markRemoved(entry);
            }
        }
        if (notifying == 0) {
            sweep();
        }
    }

    bool hasListeners() const { return entries.size() > removedCount; }

    void notify() {
        ++notifying;
        const size_t end = entries.size(); // listeners added from now on wait for the next one
        for (size_t i = 0; i < end && i < entries.size(); ++i) {
            if (entries[i].removed) {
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
        if (--notifying == 0 && removedCount > 0) {
            sweep();
        }
    }

private:
    void markRemoved(Entry& entry) {
        entry.removed = true;
        ++removedCount;
        if (notifying == 0) {
            entry.listener.reset(); // release its captures now
        } // else it may be the listener that is running: it goes at the sweep
    }

    void sweep() {
        std::erase_if(entries, [](const Entry& e) { return e.removed; });
        removedCount = 0;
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
    return _core->hasListeners();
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

Unsubscribe follow(Emitter& outer, std::function<std::vector<Emitter*>()> select,
                   Listener listener) {
    struct Following {
        std::function<std::vector<Emitter*>()> select;
        Listener listener;
        Unsubscribe inner;

        void resubscribe() {
            if (auto stop = std::exchange(inner, nullptr)) {
                stop();
            }
            inner = Emitter::subscribe(select(), listener);
        }
    };
    auto following = std::make_shared<Following>();
    following->select = std::move(select);
    following->listener = std::move(listener);
    following->resubscribe();
    Unsubscribe stopOuter = subscribe(outer, [weak = std::weak_ptr<Following>(following)] {
        // Held here: the listener may drop the whole subscription.
        if (const auto held = weak.lock()) {
            held->resubscribe();
            const Listener listener = held->listener;
            listener();
        }
    });
    return [following, stopOuter = std::move(stopOuter)] {
        stopOuter();
        if (auto stop = std::exchange(following->inner, nullptr)) {
            stop();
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
