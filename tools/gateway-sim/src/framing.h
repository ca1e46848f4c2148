#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace gwsim {

// The simulator's view of one frame. The bytes on the wire come from the project's frame codec;
// this is the only file that knows it, so the rest of the simulator depends on nothing but this.
struct WireFrame {
    enum Type : std::uint8_t { reserved = 0, request = 1, response = 2, notification = 3 };

    Type type = reserved;
    std::uint16_t code = 0;
    std::uint32_t seq = 0;
    QByteArray payload;
};

inline constexpr int kWireHeaderSize = 13;

QByteArray packFrame(const WireFrame& frame);

// Takes every complete frame off the front of `buffer` and leaves an incomplete tail in it.
// Throws std::runtime_error (with the codec's text) when the stream is not made of frames.
std::vector<WireFrame> cutFrames(QByteArray& buffer);

} // namespace gwsim
