#pragma once

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/frame.h>
}

namespace orvane {

// A packet or frame of FFmpeg's, freed when its holder goes, on every way out of a scope
// (an exception included).
struct PacketHolder {
    PacketHolder() : packet(av_packet_alloc()) {}
    ~PacketHolder() { av_packet_free(&packet); }
    PacketHolder(const PacketHolder&) = delete;
    PacketHolder& operator=(const PacketHolder&) = delete;
    AVPacket* packet;
};

struct FrameHolder {
    FrameHolder() : frame(av_frame_alloc()) {}
    ~FrameHolder() { av_frame_free(&frame); }
    FrameHolder(const FrameHolder&) = delete;
    FrameHolder& operator=(const FrameHolder&) = delete;
    AVFrame* frame;
};

} // namespace orvane
