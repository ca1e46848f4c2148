#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace vexo {

// A base that lets anyone hold a weak pointer to the object: `vexo::weak(this)` goes null when
// the object dies. This is the one way a continuation checks that its owner still exists:
//
//   const auto self = vexo::weak(this);
//   auto reply = co_await _client.listContacts(request);
//   if (!self) co_return;
//
// The pointers go null when ~HasWeak runs, that is after the derived destructors; a class whose
// destructor settles work that could resume a guarded continuation at once calls `dropWeak()`
// first. Copying an object gives the copy its own, fresh identity.
class HasWeak {
public:
    HasWeak() = default;
    HasWeak(const HasWeak&) {}
    HasWeak& operator=(const HasWeak&) { return *this; }
    ~HasWeak() {
        if (_tracker) {
            *_tracker = false;
        }
    }

protected:
    // Nulls every weak pointer to this object now, and those made later, before the destructor
    // ends.
    void dropWeak() {
        if (!_tracker) {
            _tracker = std::make_shared<bool>();
        }
        *_tracker = false;
    }

private:
    template <typename T> friend class Weak;

    std::shared_ptr<bool> tracker() const {
        if (!_tracker) {
            _tracker = std::make_shared<bool>(true);
        }
        return _tracker;
    }

    mutable std::shared_ptr<bool> _tracker;
};

// A pointer to a HasWeak object that reads null once the object died (or dropped its weak
// pointers). Cheap to copy; never keeps the object alive.
template <typename T> class Weak {
public:
    Weak() = default;
    explicit Weak(T* object) : _object(object), _alive(object ? object->tracker() : nullptr) {}

    T* get() const { return _alive && *_alive ? _object : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }

private:
    T* _object = nullptr;
    std::shared_ptr<bool> _alive;
};

template <typename T> Weak<T> weak(T* self) {
    static_assert(std::is_base_of_v<HasWeak, T>, "vexo::weak needs a HasWeak object");
    return Weak<T>(self);
}

// `callback` wrapped so that it does nothing once `owner` died.
template <typename T, typename F> auto guard(T* owner, F callback) {
    return [self = weak(owner), callback = std::move(callback)](auto&&... args) mutable {
        if (self) {
            callback(std::forward<decltype(args)>(args)...);
        }
    };
}

} // namespace vexo
