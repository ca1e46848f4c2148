/*
 * Hooks effects into camera instances that are looked up by track name. lend fills a table of weak
 * references; attach parses the track name, finds the live instance, notes the new attachment as
 * holder of the track's slot and gives the instance's fanout a function that wraps each image as a
 * frame, runs the handler and turns the answer back into an image. detach takes that function away
 * only while the given attachment still holds the slot. One lock guards both tables and is
 * released before the fanout is called.
 */
#include "native/vexo/camera_effects/camera_track_lender.h"

#include <charconv>

namespace orvane {
namespace {

// The handle is all an attachment carries; detach recognises attachments of this bridge by casting
// to this type.
class LentTrack final : public CameraEffectsAttachment {
public:
    explicit LentTrack(std::int64_t handle) : handle(handle) {}
    std::string trackName() const override { return CameraTrackLender::trackName(handle); }
    const std::int64_t handle;
};

// The steady clock never steps back, so frame times keep their order when the wall clock is set.
std::int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A camera frame as the effects see it, over the image's own memory.
effects::CameraFrame effectFrameOf(const QImage& image, std::int64_t timestampNs) {
    // The frame keeps its own reference to the image, so its memory lives as long as the frame.
    auto owner = std::make_shared<const QImage>(image);
    // Reading through constBits makes no copy of the shared pixels, so the pointer equals the
    // source's, and imageOf can tell by it that the handler gave the same plane back.
    auto* bits = const_cast<std::uint8_t*>(owner->constBits());
    effects::PixelBufferRef buffer =
        effects::PixelBuffer::wrap(effects::PixelFormat::bgra, image.width(), image.height(),
                                   {{bits, std::size_t(image.bytesPerLine())}}, owner);
    effects::CameraFrame frame;
    frame.pixelBuffer = std::move(buffer);
    frame.crop = {0, 0, double(image.width()), double(image.height())};
    frame.adaptedWidth = image.width();
    frame.adaptedHeight = image.height();
    // Both stamps come from one clock reading. Dividing before multiplying keeps the product small
    // and makes the ticks advance in steps of 9 per 100 microseconds: 1,000,000,000 ns gives
    // 10,000 * 9 = 90,000 ticks.
    frame.timestampNs = timestampNs;
    // 90 kHz ticks, wrapping as a 32-bit counter does.
    frame.timestamp90kHz = std::int32_t(std::uint32_t(timestampNs / 100'000 * 9));
    return frame;
}

// Without a BGRA buffer in the answer the source image goes on unchanged, so a frame is never lost
// here.
QImage imageOf(const effects::CameraFrame& frame, const QImage& source) {
    const effects::PixelBuffer* buffer = frame.pixelBuffer.get();
    if (!buffer || buffer->format() != effects::PixelFormat::bgra) {
        return source;
    }
    if (buffer->plane(0).data == source.constBits()) {
        return source;
    }
    // A copy, so that a consumer that keeps frames (the recorder's queue) never holds the
    // effect's pooled buffers.
    const QImage view(buffer->plane(0).data, buffer->width(), buffer->height(),
                      qsizetype(buffer->plane(0).stride), QImage::Format_RGB32);
    // The view only borrows the buffer's memory, which may go with the frame; copy gives the
    // result its own.
    return view.copy();
}

} // namespace

std::string CameraTrackLender::trackName(std::int64_t handle) {
    return "camera/" + std::to_string(handle);
}

std::optional<std::int64_t> CameraTrackLender::handleOf(const std::string& trackId) {
    static constexpr std::string_view prefix = "camera/";
    if (!trackId.starts_with(prefix) || trackId.size() == prefix.size()) {
        return std::nullopt;
    }
    std::int64_t handle = 0;
    const char* first = trackId.data() + prefix.size();
    const char* last = trackId.data() + trackId.size();
    const auto [end, error] = std::from_chars(first, last, handle);
    // Only the text that trackName would write is accepted, so one track has one name: "camera/7"
    // gives 7, while "camera/07", "camera/0", "camera/-7", "camera/7x" and a number too large for
    // 64 bits give nothing.
    if (error != std::errc() || end != last || handle < 1 || *first == '0') {
        return std::nullopt;
    }
    return handle;
}

void CameraTrackLender::lend(const std::shared_ptr<camera::CameraInstance>& instance) {
    std::lock_guard guard(_lock);
    // Dead entries are swept at each lend, which keeps the table from growing as cameras come and
    // go.
    std::erase_if(_instances, [](const auto& entry) { return entry.second.expired(); });
    _instances[instance->handle()] = instance;
}

std::shared_ptr<camera::CameraInstance> CameraTrackLender::instance(std::int64_t handle) {
    std::lock_guard guard(_lock);
    const auto found = _instances.find(handle);
    auto alive = found == _instances.end() ? nullptr : found->second.lock();
    // A disposed instance counts as gone even while someone still holds it.
    return alive && !alive->disposed() ? alive : nullptr;
}

std::shared_ptr<CameraEffectsAttachment>
CameraTrackLender::attach(const std::string& trackId, effects::CameraFrameHandler process) {
    const auto handle = handleOf(trackId);
    const auto camera = handle ? instance(*handle) : nullptr;
    if (!camera) {
        throw effects::CameraTrackAttachFailure::unknownTrack;
    }
    auto attachment = std::make_shared<LentTrack>(*handle);
    {
        std::lock_guard guard(_lock);
        // A later attach to the same track overwrites this entry, and the earlier attachment's
        // detach then finds that it lost the slot. The reference is weak, so the caller must keep
        // the attachment it receives.
        _attached[*handle] = attachment;
    }
    camera->fanout().setEffect([process = std::move(process)](const QImage& image) {
        return imageOf(process(effectFrameOf(image, steadyNanoseconds())), image);
    });
    return attachment;
}

effects::CameraTrackDetachOutcome
CameraTrackLender::detach(const std::shared_ptr<CameraEffectsAttachment>& attachment) {
    const auto* lent = dynamic_cast<const LentTrack*>(attachment.get());
    if (!lent) {
        return effects::CameraTrackDetachOutcome::alreadyGone;
    }
    // Looked up before the lock is taken, because instance() takes the same non-recursive mutex.
    std::shared_ptr<camera::CameraInstance> camera = instance(lent->handle);
    {
        std::lock_guard guard(_lock);
        const auto found = _attached.find(lent->handle);
        if (found == _attached.end() || found->second.lock() != attachment) {
            // Another attachment took the track's slot since.
            return effects::CameraTrackDetachOutcome::trackReplaced;
        }
        // The slot is freed even when the camera is gone, so no stale entry is left under its
        // handle.
        _attached.erase(found);
    }
    if (!camera) {
        return effects::CameraTrackDetachOutcome::alreadyGone;
    }
    camera->fanout().setEffect(nullptr);
    return effects::CameraTrackDetachOutcome::removed;
}

} // namespace orvane
