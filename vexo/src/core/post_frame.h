#pragma once

#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <type_traits>

namespace vexo {

// `co_await NextFrame()` resumes after the next frame has been produced.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) const {
        frameTicker().afterNextFrame([waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}
};

// Runs the asynchronous `function` after the next frame and completes with its result or its
// failure.
template <typename F> auto postFrame(F function) -> std::invoke_result_t<F&> {
    NextFrame frame; // named: g++ 12 mishandles temporary awaiters
    co_await frame;
    co_return co_await function();
}

} // namespace vexo
