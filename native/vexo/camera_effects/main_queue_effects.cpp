/*
 * Puts work on the main thread through postToMain, either at once or after a delay that can be
 * cancelled.
 */
#include "native/vexo/camera_effects/main_queue_effects.h"

#include "native/vexo/media_runtime.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace orvane {
namespace {

class CancellableWork final : public effects::CameraEffectsScheduledWork {
public:
    void cancel() override { cancelled = true; }
    // Atomic because the cancelling thread need not be the main thread, where the flag is read.
    std::atomic<bool> cancelled{false};
};

} // namespace

std::shared_ptr<effects::CameraEffectsScheduledWork>
MainQueueScheduler::schedule(double seconds, std::function<void()> work) {
    auto item = std::make_shared<CancellableWork>();
    // A negative delay counts as zero, and 0.0166 s rounds to 17 ms. The time runs from when the
    // main thread takes the post.
    const int milliseconds = int(std::lround(std::max(0.0, seconds) * 1000));
    // Scheduling may come from a frame thread: the timer starts on the main thread.
    postToMain([item, milliseconds, work = std::move(work)]() mutable {
        if (item->cancelled) {
            return;
        }
        QTimer::singleShot(milliseconds, Qt::PreciseTimer, QCoreApplication::instance(),
                           [item, work = std::move(work)] {
                               // Checked again, since the cancel may come while the timer runs.
                               if (!item->cancelled) {
                                   work();
                               }
                           });
    });
    return item;
}

void MainQueueDelivery::deliver(std::function<void()> work) {
    postToMain(std::move(work));
}

} // namespace orvane
