/*
 * Starts the outstanding lazy builds side by side and reports the first failure or the last
 * success through one shared promise, and turns compiler type names into readable ones.
 */
#include "vexo/src/async/store.h"

#include <cstdlib>
#include <cxxabi.h>

namespace vexo {
namespace {

// The lazy builds that `init` waits for.
struct PendingBuilds {
    std::size_t remaining = 0;
    Promise<void> done;
};

// With three builds, `remaining` goes 3, 2, 1, 0 and the last success completes `done`. A failed
// build does not count down, so the others cannot complete it.
QCoro::Task<void> watch(QCoro::Task<void> build, std::shared_ptr<PendingBuilds> pending) {
    try {
        co_await std::move(build);
        if (--pending->remaining == 0) {
            pending->done.complete();
        }
    } catch (...) {
        pending->done.fail(std::current_exception());
    }
}

} // namespace

QString typeName(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    QString name = QString::fromUtf8(status == 0 && demangled ? demangled : type.name());
    std::free(demangled);
    return name;
}

Store::Store() = default;
Store::~Store() = default;

QCoro::Task<void> Store::init() {
    std::vector<StoreFactoryBase*> lazy;
    for (const auto& [type, factory] : _factories) {
        if (factory->isLazy()) {
            lazy.push_back(factory.get());
        }
    }
    if (lazy.empty()) {
        co_return;
    }
    auto pending = std::make_shared<PendingBuilds>();
    // Set before the first `watch`, since a build may end inside that call.
    pending->remaining = lazy.size();
    for (auto* factory : lazy) {
        watch(factory->ready(), pending);
    }
    co_await pending->done.result();
}

} // namespace vexo
