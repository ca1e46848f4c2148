#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace tovik {

// The account services of one bound graph, one instance per type. Services are disposed and
// destroyed in the reverse order of their adoption, so a service may hold references to the
// ones adopted before it.
class AccountServiceBag {
public:
    AccountServiceBag() = default;
    AccountServiceBag(const AccountServiceBag&) = delete;
    AccountServiceBag& operator=(const AccountServiceBag&) = delete;
    ~AccountServiceBag() { clear(); }

    // Takes `service`; a state error when one of its type is already held.
    template <class T> T& adopt(std::unique_ptr<T> service) {
        if (find<T>()) {
            throw std::logic_error(std::string("AccountServiceBag: ") + typeid(T).name() +
                                   " is already held");
        }
        T& held = *service;
        _held.push_back(std::make_unique<Holder<T>>(std::move(service)));
        return held;
    }

    template <class T> T* find() const {
        for (const auto& holder : _held) {
            if (holder->type() == typeid(T)) {
                return static_cast<T*>(holder->get());
            }
        }
        return nullptr;
    }

    // A state error when no service of type T is held.
    template <class T> T& get() const {
        if (T* found = find<T>()) {
            return *found;
        }
        throw std::logic_error(std::string("AccountServiceBag: ") + typeid(T).name() +
                               " is not wired");
    }

    // Calls `dispose()` on each service that has one, newest first. Idempotent when the
    // services' own dispose is.
    void disposeAll() {
        for (auto it = _held.rbegin(); it != _held.rend(); ++it) {
            (*it)->dispose();
        }
    }

    // Destroys the services, newest first.
    void clear() {
        while (!_held.empty()) {
            _held.pop_back();
        }
    }

private:
    struct AnyHolder {
        virtual ~AnyHolder() = default;
        virtual std::type_index type() const = 0;
        virtual void* get() = 0;
        virtual void dispose() = 0;
    };

    template <class T> struct Holder final : AnyHolder {
        explicit Holder(std::unique_ptr<T> held) : value(std::move(held)) {}
        std::type_index type() const override { return typeid(T); }
        void* get() override { return value.get(); }
        void dispose() override {
            if constexpr (requires(T & t) { t.dispose(); }) {
                value->dispose();
            }
        }
        std::unique_ptr<T> value;
    };

    std::vector<std::unique_ptr<AnyHolder>> _held;
};

} // namespace tovik
