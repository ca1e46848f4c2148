/*
 * Fetches still frames of a local video through XFiles over a messenger and reduces each result to
 * its PNG bytes. Both methods are coroutines that wait for the host's reply, and a missing frame
 * stays an empty optional instead of ending the call.
 */
#include "vexo/src/media/compose/video_stills.h"

#include "vexo/src/files/x_files.h"

namespace vexo {
namespace {

class ChannelVideoStills final : public VideoStills {
public:
    explicit ChannelVideoStills(BinaryMessenger* messenger) : _messenger(messenger) {}

    QCoro::Task<std::optional<QByteArray>> poster(QString path, std::int64_t atMs) override {
        const auto frame = co_await XFiles::videoThumbnail(std::move(path), atMs, std::nullopt,
                                                           std::nullopt, std::nullopt, _messenger);
        co_return frame ? std::optional(frame->png) : std::nullopt;
    }

    QCoro::Task<std::vector<std::optional<QByteArray>>>
    filmstrip(QString path, std::vector<std::int64_t> timestampsMs) override {
        const auto frames =
            co_await XFiles::videoThumbnails(std::move(path), std::move(timestampsMs), _messenger);
        std::vector<std::optional<QByteArray>> pngs;
        pngs.reserve(frames.size());
        for (const auto& frame : frames) {
            // A failed frame still takes its slot, so the index of a picture keeps matching the
            // index it had in the reply.
            pngs.push_back(frame ? std::optional(frame->png) : std::nullopt);
        }
        co_return pngs;
    }

private:
    BinaryMessenger* _messenger;
};

} // namespace

std::shared_ptr<VideoStills> VideoStills::overChannel(BinaryMessenger* messenger) {
    return std::make_shared<ChannelVideoStills>(messenger);
}

} // namespace vexo
