#pragma once

#include <functional>
#include <type_traits>
#include <vector>

namespace vexo {

class Disposable {
public:
    virtual ~Disposable() = default;
    virtual void dispose() = 0;
};

// Anything that collects release actions: a `Dispose` or an `Emitter`.
template <typename T>
concept DisposeOwner = requires(T& owner, std::function<void()> action) {
    owner.addDispose(std::move(action));
};

// A bag of release actions. The owner registers one action per resource as it acquires it;
// `dispose` runs them newest first. From the start of `dispose` on, new actions are dropped.
//
// Destroying a bag that was not disposed runs its actions then; members declared after the bag
// are gone by that time, so declare the bag last or dispose it in the owner's destructor.
class Dispose : public Disposable {
public:
    Dispose() = default;
    ~Dispose() override;
    Dispose(const Dispose&) = delete;
    Dispose& operator=(const Dispose&) = delete;

    void addDispose(std::function<void()> action);

    // Runs the actions newest first. An action that throws stops the run and the failure
    // propagates; the actions it skipped stay in the bag for a later `dispose` (each action
    // runs at most once).
    void dispose() override;
    bool disposed() const { return _disposed; }

    // Disposes `object` when it is disposable; leaves anything else alone.
    template <typename T> static void object(T* object) {
        if constexpr (std::is_base_of_v<Disposable, T>) {
            if (object) {
                object->dispose();
            }
        } else if constexpr (std::is_polymorphic_v<T>) {
            if (auto* disposable = dynamic_cast<Disposable*>(object)) {
                disposable->dispose();
            }
        }
    }

private:
    std::vector<std::function<void()>> _actions;
    bool _disposed = false;
};

// Ties `object` to `owner`: the owner's disposal disposes it. Returns the object, so a field can
// be made and tied in one expression. Emitters are only disposed while they still exist.
template <typename T, DisposeOwner Owner>
requires std::is_base_of_v<Disposable, T> T& disposeBy(T& object, Owner& owner) {
    if constexpr (requires { object.disposeAction(); }) {
        owner.addDispose(object.disposeAction());
    } else {
        owner.addDispose([&object] { object.dispose(); });
    }
    return object;
}

// Registers `action` as a release action of `owner`.
template <DisposeOwner Owner> void disposeBy(std::function<void()> action, Owner& owner) {
    owner.addDispose(std::move(action));
}

} // namespace vexo
