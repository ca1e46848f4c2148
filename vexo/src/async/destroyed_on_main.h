#pragma once

// An object that owns threads (a camera's ticker, a work queue, a registry those threads signal)
// may be held for a moment by one of them, to send an event, say. Were that thread to let go last,
// the object would be destroyed there, and its destructor would stop or join the very thread it
// runs on. These helpers make the main thread the one place such an object ends.

#include <memory>
#include <utility>

namespace vexo {

// Lets go of `last` on the main thread: at once when called there (or once no application
// exists), else from the main thread's queue. Whatever `last` still owns is destroyed there, also
// when the application ends before the queue runs.
void releaseOnMain(std::shared_ptr<void> last);

// A shared `T` that is destroyed on the main thread whichever thread lets go of it last.
template <typename T, typename... Args> std::shared_ptr<T> makeDestroyedOnMain(Args&&... args) {
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...), [](T* object) {
        // A void handle, so that `object`'s own weak self-reference is not taken over.
        releaseOnMain(std::shared_ptr<void>(static_cast<void*>(object),
                                            [](void* doomed) { delete static_cast<T*>(doomed); }));
    });
}

} // namespace vexo
