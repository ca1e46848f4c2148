#pragma once

// The person segmenter of this build. No segmentation model can be had, so the mask is
// classical: a frontal face found by a cascade places a head-and-torso prior, which GrabCut
// refines on the picture's colours, and the edges are feathered. Without a face the mask is all
// zero, which the compositor refuses as empty.

#include "native/vexo_core/camera_effects/face_cascade.h"
#include "native/vexo_core/camera_effects/person_mask_producer.h"

#include <memory>
#include <mutex>
#include <opencv2/core/mat.hpp>
#include <opencv2/objdetect.hpp>
#include <optional>
#include <string>

namespace orvane::effects {

// The face to build the prior on: the largest frontal face in an upright picture.
class FaceLocator {
public:
    explicit FaceLocator(const std::string& cascadePath);
    bool loaded() const { return _loaded; }
    std::optional<cv::Rect> locate(const cv::Mat& uprightBgra);

private:
    cv::CascadeClassifier _cascade;
    bool _loaded = false;
};

// A feathered 8-bit person mask of an upright picture, grown from a head-and-torso prior around
// a face box with two rounds of GrabCut.
class MaskRefiner {
public:
    static constexpr int grabCutIterations = 2;

    cv::Mat refine(const cv::Mat& uprightBgra, cv::Rect face) const;
    // The prior alone, as GrabCut's labels.
    static cv::Mat prior(cv::Size size, cv::Rect face);
};

class ClassicalPersonSegmenter final : public PersonSegmenting {
public:
    explicit ClassicalPersonSegmenter(const std::string& cascadePath = frontalFaceCascadePath());

    bool ready() const { return _faces.loaded(); }
    PersonMaskQuality quality() const override { return PersonMaskQuality::fast; }
    // Synchronous: the completion runs before this returns.
    void submit(PixelBufferRef input, CameraFrameRotation rotation, Completion completion) override;

    // The upright mask of one input, all zero without a face.
    cv::Mat segment(const cv::Mat& inputBgra, CameraFrameRotation rotation);

private:
    std::mutex _lock;
    FaceLocator _faces;
    MaskRefiner _refiner;
};

} // namespace orvane::effects
