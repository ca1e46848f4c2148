/*
 * Translates between the simulator's own frame struct and the project's wire codec, in both
 * directions. packFrame turns one frame into bytes; cutFrames takes decoded frames off a receive
 * buffer.
 */
#include "tools/gateway-sim/src/framing.h"

#include "shared/net/format_exception.h"
#include "shared/net/frame_codec.h"

#include <stdexcept>

namespace gwsim {

QByteArray packFrame(const WireFrame& frame) {
    proto::Frame wire;
    wire.type = static_cast<proto::FrameType>(frame.type);
    wire.code = frame.code;
    wire.seq = frame.seq;
    wire.payload = proto::Bytes(frame.payload);
    return proto::encodeFrame(wire);
}

std::vector<WireFrame> cutFrames(QByteArray& buffer) {
    std::vector<WireFrame> frames;
    qsizetype offset = 0;
    try {
        while (auto frame = proto::decodeFrame(buffer, offset)) {
            frames.push_back({static_cast<WireFrame::Type>(frame->type), frame->code, frame->seq,
                              frame->payload.toByteArray()});
            offset += proto::kFrameHeaderSize + frame->payload.size();
        }
    } catch (const proto::FormatException& error) {
        throw std::runtime_error(error.message().toStdString());
    }
    // The front is removed once, after the loop. A decoding error skips this line, so the buffer
    // then stays as it was.
    buffer.remove(0, offset);
    return frames;
}

} // namespace gwsim
