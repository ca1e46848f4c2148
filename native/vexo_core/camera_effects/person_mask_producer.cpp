/*
 * Makes person masks from camera frames, with at most one current segmentation at a time and no
 * faster than a measured interval. A frame passes through `admit`, `prepareInput`, `begin` and
 * `dispatch`; the work queue then calls the segmenter, whose result comes back to `complete` to be
 * published. Admitted work carries the generation it started under, so work that a `reset`
 * overtook publishes nothing.
 */
#include "native/vexo_core/camera_effects/person_mask_producer.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

namespace orvane::effects {

// The thread holds its own reference to the shared line, so `run` can still use it after a detach,
// when this object is gone.
MaskWorkThread::MaskWorkThread(std::string label)
    : _label(std::move(label))
    , _line(std::make_shared<Line>())
    , _thread([line = _line] { run(line); }) {}

// Queued work is dropped, but work already running is finished: unless called on the work thread
// itself, the destructor waits for it.
MaskWorkThread::~MaskWorkThread() {
    {
        std::lock_guard guard(_line->lock);
        _line->ending = true;
        _line->work.clear();
    }
    _line->wake.notify_all();
    if (_thread.get_id() == std::this_thread::get_id()) {
        // The last owner let go from the thread's own work: it ends when that work returns.
        _thread.detach();
    } else {
        _thread.join();
    }
}

void MaskWorkThread::post(std::function<void()> work) {
    {
        std::lock_guard guard(_line->lock);
        if (_line->ending) {
            return;
        }
        _line->work.push_back(std::move(work));
    }
    _line->wake.notify_one();
}

void MaskWorkThread::run(const std::shared_ptr<Line>& line) {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock guard(line->lock);
            line->wake.wait(guard, [&line] { return line->ending || !line->work.empty(); });
            if (line->ending) {
                return;
            }
            work = std::move(line->work.front());
            line->work.pop_front();
        }
        work();
    }
}

std::shared_ptr<PersonMaskProducer>
PersonMaskProducer::make(std::shared_ptr<PersonSegmenting> segmenter,
                         CameraEffectBufferPools& pools,
                         std::shared_ptr<const CameraEffectsClock> clock,
                         std::shared_ptr<CameraMaskLog> log, std::shared_ptr<MaskWorkQueue> queue) {
    if (!queue) {
        queue = std::make_shared<MaskWorkThread>(queueLabel);
    }
    // Shared ownership is required: without it `weak_from_this` in `dispatch` would be empty and
    // each result would be dropped.
    return std::shared_ptr<PersonMaskProducer>(
        new PersonMaskProducer(std::move(segmenter), pools.makePool(inputWidth, inputHeight),
                               std::move(clock), std::move(log), std::move(queue)));
}

PersonMaskProducer::PersonMaskProducer(std::shared_ptr<PersonSegmenting> segmenter,
                                       std::shared_ptr<CameraEffectBufferPool> pool,
                                       std::shared_ptr<const CameraEffectsClock> clock,
                                       std::shared_ptr<CameraMaskLog> log,
                                       std::shared_ptr<MaskWorkQueue> queue)
    : _segmenter(std::move(segmenter))
    , _pool(std::move(pool))
    , _clock(std::move(clock))
    , _log(std::move(log))
    , _queue(std::move(queue)) {}

void PersonMaskProducer::consider(const CameraFrame& frame) {
    const auto admission = admit(frame);
    if (!admission) {
        return;
    }
    // Scaling runs outside the lock, so `mask` and `reset` need not wait for it; `begin` then
    // checks whether a reset came in between.
    PixelBufferRef input = prepareInput(frame);
    if (!input) {
        inputFailed(*admission);
        return;
    }
    if (auto job = begin(*admission, frame)) {
        dispatch(std::move(*job), std::move(input));
    }
}

std::optional<PersonMaskProducer::Admission> PersonMaskProducer::admit(const CameraFrame& frame) {
    std::lock_guard guard(_lock);
    const double now = _clock->now();
    _log->noteConsidered(now);
    if (_inFlight) {
        _log->noteRefusal(CameraMaskRefusal::inFlight);
        return std::nullopt;
    }
    // With an interval of 0.25 and a last submission at 10.0, a frame at 10.125 is refused and one
    // at 10.25 is admitted.
    if (_lastSubmissionAt && _interval > now - *_lastSubmissionAt) {
        _log->noteRefusal(CameraMaskRefusal::cadence);
        return std::nullopt;
    }
    _inFlight = true;
    return Admission{_generation, _log->claim(frame.timestampNs, _interval, now)};
}

PixelBufferRef PersonMaskProducer::prepareInput(const CameraFrame& frame) const {
    const PixelBuffer* image = frame.pixelBuffer.get();
    const FrameRect& crop = frame.crop;
    if (!image || !(crop.width > 0 && crop.height > 0) || !_pool) {
        return nullptr;
    }
    PixelBufferRef input = _pool->takeBuffer();
    if (!input) {
        return nullptr;
    }
    try {
        const cv::Mat bgra = image->toBgra();
        const cv::Rect2d area(crop.x, crop.y, crop.width, crop.height);
        // A crop reaching past the image is cut to it: x 600 and width 100 in a 640-pixel row
        // leave 40 columns.
        const cv::Rect pixels = cv::Rect(area) & cv::Rect(0, 0, bgra.cols, bgra.rows);
        if (pixels.empty()) {
            return nullptr;
        }
        // The crop fills the whole input; its aspect ratio is not kept.
        cv::Mat target = input->planeMat(0);
        // cv::resize reallocates an output of the wrong size or type, so `target` must match the
        // BGRA image's type for the pixels to land in `input`.
        cv::resize(bgra(pixels), target, target.size(), 0, 0, cv::INTER_AREA);
    } catch (const cv::Exception&) {
        return nullptr;
    }
    return input;
}

void PersonMaskProducer::inputFailed(const Admission& admission) {
    std::lock_guard guard(_lock);
    _log->close(admission.sequence, MaskInputFailure{}, _clock->now());
    if (_generation == admission.generation) {
        // The cadence is not touched: the next frame may be admitted at once.
        _inFlight = false;
    }
}

std::optional<PersonMaskProducer::Job> PersonMaskProducer::begin(const Admission& admission,
                                                                 const CameraFrame& frame) {
    std::lock_guard guard(_lock);
    // The reset already cleared `_inFlight`, and a newer segmentation may hold it by now, so it is
    // left alone.
    if (_generation != admission.generation) {
        _log->close(admission.sequence, MaskRetired{}, _clock->now());
        return std::nullopt;
    }
    const double now = _clock->now();
    // The cadence starts here and not at admission, so a frame that fails as input delays nothing.
    _submittedAt = now;
    _lastSubmissionAt = now;
    _log->markSubmitted(admission.sequence, now);
    return Job{admission.generation, admission.sequence, frame.crop, frame.rotation,
               frame.timestampNs};
}

void PersonMaskProducer::dispatch(Job job, PixelBufferRef input) {
    // The weak reference keeps queued work from holding a discarded producer alive; what the work
    // uses directly is captured strongly.
    std::weak_ptr<PersonMaskProducer> weakSelf = weak_from_this();
    _queue->post([segmenter = _segmenter, clock = _clock, log = _log, input = std::move(input), job,
                  weakSelf]() mutable {
        log->markEntered(job.sequence, clock->now());
        segmenter->submit(std::move(input), job.rotation,
                          [weakSelf, job](PersonSegmenting::Result result) {
                              if (const auto self = weakSelf.lock()) {
                                  self->complete(job, std::move(result));
                              }
                          });
    });
}

void PersonMaskProducer::complete(const Job& job, PersonSegmenting::Result result) {
    std::lock_guard guard(_lock);
    const double now = _clock->now();
    if (_generation != job.generation) {
        _log->close(job.sequence, MaskRetired{}, now);
        return;
    }
    // Cleared ahead of the checks below so that a failed segmentation also lets the next one in;
    // the mask published earlier stays in place.
    _inFlight = false;
    if (const auto* error = std::get_if<std::string>(&result)) {
        _log->close(job.sequence, MaskInferenceFailure{*error}, now);
        return;
    }
    PixelBufferRef mask = std::get<PixelBufferRef>(std::move(result));
    if (!mask) {
        _log->close(job.sequence, MaskInferenceFailure{"no mask"}, now);
        return;
    }
    const int width = mask->width();
    const int height = mask->height();
    _published =
        CameraMask{std::move(mask), width, height, job.crop, job.rotation, job.timestampNs};
    ++_publications;
    _log->publish(job.sequence, now);
    // The first publication leaves the interval alone, and the count runs on across resets. Later,
    // submission at 5.0 and completion at 5.5 give 0.5, or the target if that is larger.
    if (_publications >= 2) {
        // The admission rate follows the time one segmentation really takes.
        _interval = std::max(now - _submittedAt, targetSubmissionInterval);
    }
}

std::optional<CameraMask> PersonMaskProducer::mask() const {
    std::lock_guard guard(_lock);
    return _published;
}

// Raising the generation disowns a running segmentation: it is not stopped, but its result no
// longer matches. Clearing `_inFlight` and the last submission time lets the next frame in at
// once.
void PersonMaskProducer::reset() {
    std::lock_guard guard(_lock);
    ++_generation;
    _published.reset();
    _inFlight = false;
    _lastSubmissionAt.reset();
    _interval = targetSubmissionInterval;
}

double PersonMaskProducer::interval() const {
    std::lock_guard guard(_lock);
    return _interval;
}

} // namespace orvane::effects
