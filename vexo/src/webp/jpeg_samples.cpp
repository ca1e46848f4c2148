#include "vexo/src/webp/jpeg_samples.h"

#include "vexo/src/webp/upright_pixels.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <memory>

namespace vexo {
namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back to
// the reader, which gives up on the picture.
struct JpegSamplesErrorTrap {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
};

[[noreturn]] void jpegSamplesFail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegSamplesErrorTrap*>(info->err)->jump, 1);
}

// Warnings (a truncated file, a bad marker) are not fatal: the decoder fills in and goes on.
void jpegSamplesQuiet(j_common_ptr, int) {}

// JPEG stores full-range samples; WebP wants luma from 16 to 235 and chroma from 16 to 240.
constexpr SampleRescale kJpegLumaRescale = SampleRescale::onto(0, 16, 219);
constexpr SampleRescale kJpegChromaRescale = SampleRescale::onto(128, 128, 224);

bool jpegLayoutSupported(const jpeg_decompress_struct& info) {
    if (info.jpeg_color_space == JCS_GRAYSCALE) {
        return info.num_components == 1;
    }
    if (info.jpeg_color_space != JCS_YCbCr || info.num_components != 3) {
        return false;
    }
    // Luma at one or two samples per chroma sample each way, chroma at the coarsest grid.
    const jpeg_component_info* components = info.comp_info;
    const bool lumaGrid = components[0].h_samp_factor <= 2 && components[0].v_samp_factor <= 2;
    return lumaGrid && components[1].h_samp_factor == 1 && components[1].v_samp_factor == 1 &&
           components[2].h_samp_factor == 1 && components[2].v_samp_factor == 1;
}

// One band of a plane: `rows` stored rows from `firstRow`, `width` samples each.
struct JpegBand {
    const std::uint8_t* samples = nullptr;
    int stride = 0;
    int width = 0;
    int rows = 0;
    int firstRow = 0;
    int planeHeight = 0;
};

// Writes a band of stored rows where the turn puts it in the upright plane: a band of rows for
// a flip or half turn, a band of columns for a quarter turn.
void placeJpegBand(const JpegBand& band, std::uint32_t orientation, SampleRescale rescale,
                   std::uint8_t* target, int targetStride) {
    const bool quarterTurn = orientation >= 4;
    const bool fromTheEnd =
        orientation == 2 || orientation == 3 || orientation == 5 || orientation == 6;
    const int offset = fromTheEnd ? band.planeHeight - band.firstRow - band.rows : band.firstRow;
    std::uint8_t* start =
        quarterTurn ? target + offset : target + std::size_t(offset) * targetStride;
    uprightSamples(band.samples, std::uint32_t(band.width), std::uint32_t(band.rows),
                   std::uint32_t(band.stride), orientation, rescale, start,
                   std::uint32_t(targetStride));
}

// Passes are read into one band of buffers and turned together: a quarter turn writes each
// stored band as a band of upright columns, and one pass at a time that is only a few bytes of
// every upright row, each row a page apart.
constexpr int kPassesPerBand = 8;

// What a band of decoding passes fills: `kPassesPerBand` × `v_samp_factor` × 8 rows of every
// component, one after the other.
struct JpegBandBuffers {
    std::unique_ptr<std::uint8_t[]> samples[3];
    int strides[3] = {};
    // The rows of each component a pass fills.
    int passRows[3] = {};
    std::unique_ptr<JSAMPROW[]> rows[3];
    // The band's chroma on the half grid, when it is stored finer.
    std::unique_ptr<std::uint8_t[]> halved[2];
};

void allocateJpegBandBuffers(const jpeg_decompress_struct& info, JpegBandBuffers& buffers) {
    for (int index = 0; index < info.num_components; ++index) {
        const jpeg_component_info& component = info.comp_info[index];
        buffers.passRows[index] = component.v_samp_factor * DCTSIZE;
        const int rows = buffers.passRows[index] * kPassesPerBand;
        buffers.strides[index] = int(component.width_in_blocks) * DCTSIZE;
        buffers.samples[index] = std::make_unique_for_overwrite<std::uint8_t[]>(
            std::size_t(buffers.strides[index]) * rows);
        buffers.rows[index] = std::make_unique<JSAMPROW[]>(std::size_t(rows));
        for (int row = 0; row < rows; ++row) {
            buffers.rows[index][row] =
                buffers.samples[index].get() + std::size_t(row) * buffers.strides[index];
        }
    }
    const int chromaWidth = (int(info.image_width) + 1) / 2;
    for (auto& halved : buffers.halved) {
        halved = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(chromaWidth) * DCTSIZE *
                                                                kPassesPerBand);
    }
}

// Box-averages a band of chroma stored `stepX` × `stepY` finer than the half grid. Blocks pad the
// stored rows, so the last box of an odd side reads padding, not past the buffer.
void halveJpegChroma(const std::uint8_t* stored, int storedStride, int stepX, int stepY,
                     std::uint8_t* target, int width, int rows) {
    const int area = stepX * stepY;
    for (int y = 0; y < rows; ++y) {
        std::uint8_t* out = target + std::size_t(y) * width;
        const std::uint8_t* top = stored + std::size_t(y) * stepY * storedStride;
        for (int x = 0; x < width; ++x) {
            int sum = 0;
            for (int dy = 0; dy < stepY; ++dy) {
                for (int dx = 0; dx < stepX; ++dx) {
                    sum += top[std::size_t(dy) * storedStride + x * stepX + dx];
                }
            }
            out[x] = std::uint8_t((sum + area / 2) / area);
        }
    }
}

void fillNeutralChroma(const VideoRangePlanes& planes, int width, int height) {
    for (int row = 0; row < height; ++row) {
        std::memset(planes.u + std::size_t(row) * planes.uvStride, 128, std::size_t(width));
        std::memset(planes.v + std::size_t(row) * planes.uvStride, 128, std::size_t(width));
    }
}

// Places the chroma of the band of `lumaRows` rows that starts at luma row `firstRow`.
void placeJpegBandChroma(const jpeg_decompress_struct& info, JpegBandBuffers& buffers, int firstRow,
                         int lumaRows, std::uint32_t orientation, const VideoRangePlanes& planes) {
    const int width = (int(info.image_width) + 1) / 2;
    const int height = (int(info.image_height) + 1) / 2;
    const int first = firstRow / 2;
    const int rows = std::min((lumaRows + 1) / 2, height - first);
    const int stepX = 2 / info.comp_info[0].h_samp_factor;
    const int stepY = 2 / info.comp_info[0].v_samp_factor;
    std::uint8_t* targets[2] = {planes.u, planes.v};
    for (int index = 0; index < 2; ++index) {
        JpegBand band{buffers.samples[index + 1].get(),
                      buffers.strides[index + 1],
                      width,
                      rows,
                      first,
                      height};
        if (stepX * stepY > 1) {
            halveJpegChroma(band.samples, band.stride, stepX, stepY, buffers.halved[index].get(),
                            width, rows);
            band.samples = buffers.halved[index].get();
            band.stride = width;
        }
        placeJpegBand(band, orientation, kJpegChromaRescale, targets[index], planes.uvStride);
    }
}

// Reads up to `kPassesPerBand` passes into the band buffers; answers how many were read, fewer
// when the data ends.
int readJpegBand(jpeg_decompress_struct& info, JpegBandBuffers& buffers) {
    const int lumaPassRows = info.max_v_samp_factor * DCTSIZE;
    int passes = 0;
    while (passes < kPassesPerBand && info.output_scanline < info.output_height) {
        JSAMPARRAY pass[3] = {};
        for (int index = 0; index < info.num_components; ++index) {
            pass[index] = buffers.rows[index].get() + passes * buffers.passRows[index];
        }
        if (jpeg_read_raw_data(&info, pass, JDIMENSION(lumaPassRows)) == 0) {
            break; // a suspended source: the whole file is in memory, so this is its end
        }
        ++passes;
    }
    return passes;
}

void readJpegPasses(jpeg_decompress_struct& info, JpegBandBuffers& buffers,
                    std::uint32_t orientation, const VideoRangePlanes& planes) {
    const int width = int(info.image_width);
    const int height = int(info.image_height);
    const int lumaPassRows = info.max_v_samp_factor * DCTSIZE;
    while (info.output_scanline < info.output_height) {
        const int firstRow = int(info.output_scanline);
        const int passes = readJpegBand(info, buffers);
        if (passes == 0) {
            return;
        }
        const int rows = std::min(passes * lumaPassRows, height - firstRow);
        const JpegBand luma{
            buffers.samples[0].get(), buffers.strides[0], width, rows, firstRow, height};
        placeJpegBand(luma, orientation, kJpegLumaRescale, planes.y, planes.yStride);
        if (info.num_components == 3) {
            placeJpegBandChroma(info, buffers, firstRow, rows, orientation, planes);
        }
        if (passes < kPassesPerBand && info.output_scanline < info.output_height) {
            return;
        }
    }
}

} // namespace

bool readJpegUpright(
    const QByteArray& jpeg, std::uint32_t orientation, std::int64_t maxPixels,
    const std::function<std::optional<VideoRangePlanes>(int width, int height)>& planesFor) {
    // Everything that owns memory lives on the heap behind pointers made before the jump
    // target, so a jump back skips no destructor and reads no register-held local.
    const auto trap = std::make_unique<JpegSamplesErrorTrap>();
    const auto info = std::make_unique<jpeg_decompress_struct>();
    const auto buffers = std::make_unique<JpegBandBuffers>();
    info->err = jpeg_std_error(&trap->manager);
    trap->manager.error_exit = jpegSamplesFail;
    trap->manager.emit_message = jpegSamplesQuiet;
    if (setjmp(trap->jump) != 0) {
        jpeg_destroy_decompress(info.get());
        return false;
    }
    jpeg_create_decompress(info.get());
    jpeg_mem_src(info.get(), reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    const bool taken = orientation <= 7 && jpeg_read_header(info.get(), TRUE) == JPEG_HEADER_OK &&
                       jpegLayoutSupported(*info) &&
                       std::int64_t{info->image_width} * info->image_height <= maxPixels;
    const bool quarterTurn = orientation >= 4;
    const auto planes = taken ? planesFor(int(quarterTurn ? info->image_height : info->image_width),
                                          int(quarterTurn ? info->image_width : info->image_height))
                              : std::nullopt;
    if (!planes) {
        jpeg_destroy_decompress(info.get());
        return false;
    }
    info->raw_data_out = TRUE;
    info->do_fancy_upsampling = FALSE;
    info->out_color_space = info->jpeg_color_space;
    jpeg_start_decompress(info.get());
    allocateJpegBandBuffers(*info, *buffers);
    if (info->num_components == 1) {
        const bool turned = quarterTurn;
        fillNeutralChroma(*planes, int((turned ? info->image_height : info->image_width) + 1) / 2,
                          int((turned ? info->image_width : info->image_height) + 1) / 2);
    }
    readJpegPasses(*info, *buffers, orientation, *planes);
    jpeg_abort_decompress(info.get());
    jpeg_destroy_decompress(info.get());
    return true;
}

} // namespace vexo
