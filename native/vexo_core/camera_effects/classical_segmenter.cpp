/*
 * Makes an upright person mask from one BGRA picture. submit checks the format and calls segment,
 * which turns the picture upright, asks the locator for a face and hands its box to the refiner;
 * the finished mask is copied into a new grey buffer for the completion. The mask has the upright
 * size, so a 256 x 144 input turned by 90 degrees gives one of 144 x 256. OpenCV errors raised
 * while segmenting reach the caller as text through the completion.
 */
#include "native/vexo_core/camera_effects/classical_segmenter.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#ifndef TOVIK_OPENCV_DATA_DIR
#define TOVIK_OPENCV_DATA_DIR "/usr/share/opencv4"
#endif

namespace orvane::effects {
namespace {

// The feathered edge, in pixels of the 256 x 144 input.
constexpr double kFeatherSigma = 1.5;
// Pixels of sure background kept around the prior for GrabCut to learn the background from.
constexpr int kGrabCutMargin = 12;

cv::Mat uprightOf(const cv::Mat& image, CameraFrameRotation rotation) {
    cv::Mat upright;
    switch (rotation) {
    case CameraFrameRotation::degrees0:
        // This shares its pixels with the input, so the result must be treated as read-only; the
        // other cases make a new image.
        return image;
    case CameraFrameRotation::degrees90:
        cv::rotate(image, upright, cv::ROTATE_90_CLOCKWISE);
        break;
    case CameraFrameRotation::degrees180:
        cv::rotate(image, upright, cv::ROTATE_180);
        break;
    case CameraFrameRotation::degrees270:
        cv::rotate(image, upright, cv::ROTATE_90_COUNTERCLOCKWISE);
        break;
    }
    return upright;
}

cv::Point scaledPoint(cv::Rect face, double across, double down) {
    // The fractions count from the box's top left corner and may leave 0 to 1: 1.5 down is half a
    // face height below the box.
    return {face.x + int(face.width * across), face.y + int(face.height * down)};
}

// Shoulders and chest from the chin down to the bottom edge, widening.
std::vector<cv::Point> torsoOutline(cv::Size size, cv::Rect face, double widen) {
    const int bottom = size.height - 1;
    // The points go round the outline in order, as fillPoly joins neighbours; swapping two would
    // cross the edges. At widen 1 the base is three face widths: a face at x 100, 40 wide, gives
    // 60 to 180. Points outside the picture are clipped when drawn.
    return {scaledPoint(face, 0.5 - 0.35 * widen, 1.0),
            scaledPoint(face, 0.5 + 0.35 * widen, 1.0),
            scaledPoint(face, 0.5 + 1.3 * widen, 1.5),
            {face.x + int(face.width * (0.5 + 1.5 * widen)), bottom},
            {face.x + int(face.width * (0.5 - 1.5 * widen)), bottom},
            scaledPoint(face, 0.5 - 1.3 * widen, 1.5)};
}

void drawHeadAndTorso(cv::Mat& labels, cv::Rect face, double widen, int label) {
    const cv::Point centre = scaledPoint(face, 0.5, 0.45);
    // These are half axes. At widen 1 the ellipse runs from a quarter of the face height above the
    // box, taking in hair, to 0.15 below it, where it overlaps the torso and leaves no gap at the
    // neck.
    const cv::Size axes(int(face.width * 0.55 * widen), int(face.height * 0.7 * widen));
    cv::ellipse(labels, centre, axes, 0, 0, 360, cv::Scalar(label), cv::FILLED);
    const std::vector<std::vector<cv::Point>> torso{torsoOutline(labels.size(), face, widen)};
    cv::fillPoly(labels, torso, cv::Scalar(label));
}

} // namespace

FaceLocator::FaceLocator(const std::string& cascadePath) {
    try {
        // A failed load and a thrown error end alike: locate finds no face, and segment gives an
        // all-zero mask.
        _loaded = _cascade.load(cascadePath);
    } catch (const cv::Exception&) {
        _loaded = false;
    }
}

std::optional<cv::Rect> FaceLocator::locate(const cv::Mat& uprightBgra) {
    if (!_loaded) {
        return std::nullopt;
    }
    cv::Mat grey;
    cv::cvtColor(uprightBgra, grey, cv::COLOR_BGRA2GRAY);
    cv::equalizeHist(grey, grey);
    std::vector<cv::Rect> faces;
    // Faces under 16 x 16 pixels are not found, and a hit needs three overlapping detections,
    // which drops stray ones.
    _cascade.detectMultiScale(grey, faces, 1.1, 3, 0, cv::Size(16, 16));
    if (faces.empty()) {
        return std::nullopt;
    }
    return *std::max_element(faces.begin(), faces.end(), [](const cv::Rect& a, const cv::Rect& b) {
        return a.area() < b.area();
    });
}

// Painted from the widest figure to the narrowest, each over the last. In the reverse order the
// wide outline would cover the sure core, and GrabCut would start without a certain person.
cv::Mat MaskRefiner::prior(cv::Size size, cv::Rect face) {
    cv::Mat labels(size, CV_8UC1, cv::Scalar(cv::GC_BGD));
    // Around the figure GrabCut may decide either way; the core is the person for sure.
    drawHeadAndTorso(labels, face, 1.4, cv::GC_PR_BGD);
    drawHeadAndTorso(labels, face, 1.0, cv::GC_PR_FGD);
    drawHeadAndTorso(labels, face, 0.5, cv::GC_FGD);
    return labels;
}

cv::Mat MaskRefiner::refine(const cv::Mat& uprightBgra, cv::Rect face) const {
    cv::Mat labels = prior(uprightBgra.size(), face);
    // GrabCut runs only around the prior, with a margin of sure background to learn from:
    // everything further out is background anyway.
    cv::Rect area = cv::boundingRect(labels != cv::GC_BGD);
    // The intersection clips the margin at the picture's edges: a prior starting at x 5 would
    // otherwise give a region starting at -7, which OpenCV refuses.
    area = cv::Rect(area.x - kGrabCutMargin, area.y - kGrabCutMargin,
                    area.width + 2 * kGrabCutMargin, area.height + 2 * kGrabCutMargin) &
           cv::Rect(0, 0, labels.cols, labels.rows);
    cv::Mat bgr;
    cv::cvtColor(uprightBgra(area), bgr, cv::COLOR_BGRA2BGR);
    try {
        cv::Mat background;
        cv::Mat foreground;
        // A view into `labels`, not a copy: what GrabCut writes here is what the person test below
        // reads.
        cv::Mat areaLabels = labels(area);
        cv::grabCut(bgr, areaLabels, cv::Rect(), background, foreground, grabCutIterations,
                    cv::GC_INIT_WITH_MASK);
    } catch (const cv::Exception&) {
        // Too few samples of one side (a face filling the picture): the prior stands.
    }
    cv::Mat person = (labels == cv::GC_FGD) | (labels == cv::GC_PR_FGD);
    cv::Mat feathered;
    // The comparison above gives 0 or 255, and the blur makes the ramp between them. Repeating the
    // border pixels keeps a torso that runs off the bottom edge solid there.
    cv::GaussianBlur(person, feathered, cv::Size(), kFeatherSigma, kFeatherSigma,
                     cv::BORDER_REPLICATE);
    return feathered;
}

ClassicalPersonSegmenter::ClassicalPersonSegmenter(const std::string& cascadePath)
    : _faces(cascadePath) {}

cv::Mat ClassicalPersonSegmenter::segment(const cv::Mat& inputBgra, CameraFrameRotation rotation) {
    const cv::Mat upright = uprightOf(inputBgra, rotation);
    // The cascade is shared between calls and detection is not const, so one picture is segmented
    // at a time. Turning it upright needs no lock.
    std::lock_guard guard(_lock);
    const auto face = _faces.locate(upright);
    if (!face) {
        return cv::Mat(upright.size(), CV_8UC1, cv::Scalar(0));
    }
    return _refiner.refine(upright, *face);
}

void ClassicalPersonSegmenter::submit(PixelBufferRef input, CameraFrameRotation rotation,
                                      Completion completion) {
    if (!input || input->format() != PixelFormat::bgra) {
        completion(std::string("the segmentation input is not a BGRA image"));
        return;
    }
    cv::Mat mask;
    try {
        mask = segment(input->planeMat(0), rotation);
    } catch (const cv::Exception& error) {
        completion(std::string(error.what()));
        return;
    }
    PixelBufferRef buffer = PixelBuffer::make(PixelFormat::gray8, mask.cols, mask.rows);
    if (!buffer) {
        completion(std::string("the mask could not be allocated"));
        return;
    }
    // The buffer was made with the mask's own size and 8-bit format, so the copy fills its plane
    // in place.
    mask.copyTo(buffer->planeMat(0));
    completion(std::move(buffer));
}

} // namespace orvane::effects
