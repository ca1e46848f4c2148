#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <vector>

namespace vexo {

// Scales video frames to the pixels of the box they are shown in, turned clockwise by quarter
// turns, in one pass per frame into an image it keeps: a new frame of the same shape reuses its
// buffers, and the same frame asked for again costs nothing. Shrinking averages every source
// pixel (halving in steps, then an area filter), growing interpolates linearly.
class FrameFitter {
public:
    // `frame` has four bytes a pixel (RGB32 or premultiplied ARGB32); the answer has `box`'s size
    // and the frame's format, and stays valid until the next call. Null for an empty box or frame.
    const QImage& fit(const QImage& frame, int quarterTurns, QSize box);

private:
    struct Taps {
        int first = 0;
        int count = 0;
        // Into `_weights`: `count` 8-bit weights that add up to 256.
        int offset = 0;
    };

    void prepare(QSize source, int quarterTurns, QSize box);
    // Source row `y` scaled across, made when first needed.
    const std::uint8_t* scaledRow(const QImage& frame, int y);
    void scaleRow(const std::uint32_t* source, std::uint32_t* out);
    // Output row `y` of the unturned frame.
    void blendRow(const QImage& frame, int y, std::uint32_t* out);
    // Turns `rows` finished rows from `firstRow` on into the image.
    void store(int firstRow, int rows);

    // The geometry the taps below were made for.
    QSize _source;
    QSize _box;
    int _turns = -1;
    QImage::Format _format = QImage::Format_Invalid;
    // What the image holds.
    qint64 _frameKey = 0;

    // The frame scaled but not turned: `_unturned` wide, `_unturned` high.
    QSize _unturned;
    int _halvings = 0;
    // Across a row: the first of two neighbours of each output pixel and the weight (0-256) of
    // the second.
    std::vector<int> _columnFirst;
    std::vector<std::uint16_t> _columnWeight;
    // Down the rows: which rows of `_columns` make each output row, and how much each counts.
    std::vector<Taps> _rowTaps;
    std::vector<std::uint16_t> _weights;

    // The last few source rows scaled across (`_unturned` wide), in a ring of `_ringRows`: the
    // rows an output row takes are neighbours, and later output rows never go back.
    std::vector<std::uint32_t> _columns;
    int _ringRows = 0;
    int _scaledRows = 0;
    std::vector<std::uint32_t> _halved;
    std::vector<std::uint16_t> _sums;
    // A few finished rows, turned into the image together.
    std::vector<std::uint32_t> _block;
    QImage _image;
};

} // namespace vexo
