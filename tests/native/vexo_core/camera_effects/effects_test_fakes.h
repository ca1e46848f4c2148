#pragma once

// Stand-ins for the frame path's collaborators: a clock the test moves, a queue the test runs,
// and a segmenter that answers when the test says so.

#include "native/vexo_core/camera_effects/person_mask_producer.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <opencv2/core.hpp>
#include <vector>

namespace orvane::effects::test {

class ManualClock final : public CameraEffectsClock {
public:
    double now() const override { return _now.load(); }
    void set(double seconds) { _now = seconds; }
    void advance(double seconds) { _now = _now.load() + seconds; }

private:
    std::atomic<double> _now{100.0};
};

class ManualMaskQueue final : public MaskWorkQueue {
public:
    void post(std::function<void()> work) override { _work.push_back(std::move(work)); }
    int runAll() {
        auto work = std::exchange(_work, {});
        for (auto& piece : work) {
            piece();
        }
        return int(work.size());
    }
    std::size_t pending() const { return _work.size(); }

private:
    std::vector<std::function<void()>> _work;
};

// Runs work at once, on the caller's thread.
class InlineMaskQueue final : public MaskWorkQueue {
public:
    void post(std::function<void()> work) override { work(); }
};

inline PixelBufferRef maskBuffer(int width, int height, std::uint8_t value) {
    PixelBufferRef buffer = PixelBuffer::make(PixelFormat::gray8, width, height);
    buffer->planeMat(0).setTo(value);
    return buffer;
}

// Keeps each submission until the test answers it; `answerAtOnce` answers every one with
// `mask` inside submit.
class FakeSegmenter final : public PersonSegmenting {
public:
    struct Submission {
        PixelBufferRef input;
        CameraFrameRotation rotation;
        Completion completion;
    };

    PersonMaskQuality quality() const override { return PersonMaskQuality::fast; }
    void submit(PixelBufferRef input, CameraFrameRotation rotation,
                Completion completion) override {
        std::unique_lock guard(_lock);
        if (answerAtOnce) {
            PixelBufferRef answer = mask;
            guard.unlock();
            completion(answer);
            return;
        }
        _submissions.push_back({std::move(input), rotation, std::move(completion)});
    }

    std::vector<Submission> take() {
        std::lock_guard guard(_lock);
        return std::exchange(_submissions, {});
    }

    bool answerAtOnce = false;
    PixelBufferRef mask = maskBuffer(16, 9, 255);

private:
    std::mutex _lock;
    std::vector<Submission> _submissions;
};

} // namespace orvane::effects::test
