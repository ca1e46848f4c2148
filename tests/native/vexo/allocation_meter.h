#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// The address sanitizer's allocator reports every allocation and free of the process (FFmpeg's
// and Qt's included) to hooks installed once; outside a sanitizer build they are missing.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                  std::size_t),
                                              void (*free_hook)(const volatile void*))
    __attribute__((weak));
std::size_t __sanitizer_get_allocated_size(const volatile void* pointer) __attribute__((weak));
}

namespace orvane::test {

// Measures the allocations the process makes while it lives: the largest single one and the
// highest the memory held rose above where it stood at the start. Other threads count too, so a
// bound checked with it leaves room for their small ones. One at a time.
class AllocationMeter {
public:
    // Whether this build can measure (the address sanitizer's).
    static bool available() {
        return __sanitizer_install_malloc_and_free_hooks && __sanitizer_get_allocated_size;
    }

    AllocationMeter() {
        static const bool installed =
            available() && __sanitizer_install_malloc_and_free_hooks(&allocated, &freed) != 0;
        (void)installed;
        state().held = 0;
        state().highest = 0;
        state().largest = 0;
        state().armed = true;
    }
    ~AllocationMeter() { state().armed = false; }
    AllocationMeter(const AllocationMeter&) = delete;
    AllocationMeter& operator=(const AllocationMeter&) = delete;

    std::size_t largest() const { return state().largest; }
    std::int64_t highestGrowth() const { return state().highest; }

private:
    struct State {
        std::atomic<bool> armed{false};
        std::atomic<std::int64_t> held{0};
        std::atomic<std::int64_t> highest{0};
        std::atomic<std::size_t> largest{0};
    };

    static State& state() {
        static State shared;
        return shared;
    }

    static void allocated(const volatile void*, std::size_t size) {
        State& now = state();
        if (!now.armed.load(std::memory_order_relaxed)) {
            return;
        }
        const std::int64_t held = now.held.fetch_add(std::int64_t(size)) + std::int64_t(size);
        for (std::int64_t seen = now.highest.load(); held > seen;) {
            if (now.highest.compare_exchange_weak(seen, held)) {
                break;
            }
        }
        for (std::size_t seen = now.largest.load(); size > seen;) {
            if (now.largest.compare_exchange_weak(seen, size)) {
                break;
            }
        }
    }

    static void freed(const volatile void* pointer) {
        State& now = state();
        if (pointer && now.armed.load(std::memory_order_relaxed)) {
            now.held.fetch_sub(std::int64_t(__sanitizer_get_allocated_size(pointer)));
        }
    }
};

} // namespace orvane::test
