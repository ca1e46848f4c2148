#pragma once

#include "vexo/src/async/promise.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vexo {

// The readable name of a type ("tovik::AppSession").
QString typeName(const std::type_info& type);
template <typename T> QString typeName() {
    return typeName(typeid(T));
}

// A lookup the store cannot answer: " is not registered (Store)" or "Service not initialized: ".
class StoreError : public std::runtime_error {
public:
    explicit StoreError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class Store;

namespace detail {

template <typename T> QCoro::Task<void> discardValue(QCoro::Task<T> task) {
    co_await std::move(task);
}

} // namespace detail

class StoreFactoryBase {
public:
    virtual ~StoreFactoryBase() = default;
    virtual QString toString() const = 0;
    virtual bool isLazy() const { return false; }
    // Starts a lazy build if none is running and waits for it.
    virtual QCoro::Task<void> ready() = 0;
};

// How one registration produces its service.
template <typename T> class StoreFactory : public StoreFactoryBase {
public:
    // The service now; throws StoreError when it does not exist yet.
    virtual std::shared_ptr<T> instance() const = 0;
    virtual QCoro::Task<std::shared_ptr<T>> future() = 0;

    QCoro::Task<void> ready() override { return detail::discardValue(future()); }
};

template <typename T> class InstanceStoreFactory final : public StoreFactory<T> {
public:
    explicit InstanceStoreFactory(std::shared_ptr<T> instance) : _instance(std::move(instance)) {}

    std::shared_ptr<T> instance() const override { return _instance; }
    QCoro::Task<std::shared_ptr<T>> future() override { return completed(_instance); }
    QString toString() const override {
        return QStringLiteral("Instance: ") + typeName<T>() + QLatin1Char(' ') +
               (_instance ? typeName(typeid(*_instance)) : QStringLiteral("null"));
    }

private:
    static QCoro::Task<std::shared_ptr<T>> completed(std::shared_ptr<T> instance) {
        co_return instance;
    }

    std::shared_ptr<T> _instance;
};

// Builds its service on first demand, once: callers that arrive during the build share it. A
// build that fails fails every caller waiting for it, and the next demand starts a new build.
template <typename T> class LazyStoreFactory final : public StoreFactory<T> {
public:
    using Builder = std::function<QCoro::Task<std::shared_ptr<T>>(Store&)>;

    LazyStoreFactory(Builder builder, Store& store) : _builder(std::move(builder)), _store(store) {}

    bool isLazy() const override { return true; }

    std::shared_ptr<T> instance() const override {
        if (!_build || !_build->isCompleted() || _build->failed()) {
            throw StoreError(QStringLiteral("Service not initialized: ") + typeName<T>());
        }
        return _build->value();
    }

    QCoro::Task<std::shared_ptr<T>> future() override {
        if (!_build || _build->failed()) {
            _build.emplace();
            run(_builder, _store, *_build);
        }
        return _build->result();
    }

    QString toString() const override {
        const bool built = _build && _build->isCompleted() && !_build->failed();
        return QStringLiteral("Lazy ") + typeName<T>() + QLatin1Char(' ') +
               (built ? typeName(typeid(*_build->value())) : QStringLiteral("null"));
    }

private:
    using Build = Promise<std::shared_ptr<T>>;

    // Owns a copy of the builder, which a coroutine lambda's captures need while it runs.
    static QCoro::Task<void> run(Builder builder, Store& store, Build build) {
        try {
            auto built = co_await builder(store);
            if (!built) {
                throw StoreError(QStringLiteral("Service not built: ") + typeName<T>());
            }
            build.complete(std::move(built));
        } catch (...) {
            build.fail(std::current_exception());
        }
    }

    Builder _builder;
    Store& _store;
    std::optional<Build> _build;
};

// The type-keyed service registry. A type is matched exactly: a service registered under a
// derived type is not found under its base. Registering a type again replaces the earlier
// registration.
class Store {
public:
    Store();
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    template <typename T> StoreFactory<T>& add(std::shared_ptr<T> instance) {
        return put<T>(std::make_unique<InstanceStoreFactory<T>>(std::move(instance)));
    }
    // Registers an object owned elsewhere; it must outlive the store's use of it.
    template <typename T> StoreFactory<T>& add(T& instance) {
        return add<T>(std::shared_ptr<T>(std::shared_ptr<T>(), &instance));
    }
    template <typename T> StoreFactory<T>& addLazy(typename LazyStoreFactory<T>::Builder builder) {
        return put<T>(std::make_unique<LazyStoreFactory<T>>(std::move(builder), *this));
    }
    template <typename T>
    StoreFactory<T>&
    addFactory(const std::function<std::unique_ptr<StoreFactory<T>>(Store&)>& makeFactory) {
        return put<T>(makeFactory(*this));
    }

    // Waits for every lazy registration present now (starting the builds that have not
    // started); fails as soon as one build fails.
    QCoro::Task<void> init();

    // The service of type T, now.
    template <typename T> T& get() const { return *factoryOf<T>().instance(); }

    // The service of type T once it exists.
    template <typename T> QCoro::Task<std::shared_ptr<T>> resolve() {
        auto& factory = factoryOf<T>(); // a missing registration fails the task, not the call
        co_return co_await factory.future();
    }

private:
    template <typename T> StoreFactory<T>& put(std::unique_ptr<StoreFactory<T>> factory) {
        auto& registered = *factory;
        _factories[std::type_index(typeid(T))] = std::move(factory);
        return registered;
    }

    template <typename T> StoreFactory<T>& factoryOf() const {
        auto it = _factories.find(std::type_index(typeid(T)));
        if (it == _factories.end()) {
            throw StoreError(typeName<T>() + QStringLiteral(" is not registered (Store)"));
        }
        return static_cast<StoreFactory<T>&>(*it->second);
    }

    std::unordered_map<std::type_index, std::unique_ptr<StoreFactoryBase>> _factories;
};

} // namespace vexo
